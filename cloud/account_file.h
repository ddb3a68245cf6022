// The account file: which zanvo-cloudd server this user's cloud lives on
// and the token that signs them in. A JSON object
//   {"url": "http://127.0.0.1:8742", "token": "z1.<64 hex digits>.<64 hex digits>"}
// with an optional "caFile" (PEM certificates to trust for https). It
// holds a secret, so it is written 0600 and a file that its group or others
// may read is refused, by name, before it is read.
//
// Thread-safety: free functions.
#ifndef ZANVO_CLOUD_ACCOUNT_FILE_H_
#define ZANVO_CLOUD_ACCOUNT_FILE_H_

#include <string>

#include "cloud/cloud_error.h"

namespace zanvo {

struct CloudAccount {
  std::string url;
  std::string token;
  std::string caFile;
};

// NotFound when there is no file; NotAuthenticated when it is refused or
// malformed. Messages name the file and never show the token.
CloudResult<CloudAccount> readAccountFile(const std::string& path);
// Writes atomically with mode 0600, creating the folder (0700) when needed.
CloudStatus writeAccountFile(const std::string& path, const CloudAccount& account);

// Whether `token` has a form the server hands out: tagged
// (z1.<64 lower-case hex>.<64 lower-case hex>), or untagged as before tags
// (64 lower-case hex). Whether a tag is right only the server can tell.
bool isWellFormedToken(std::string_view token);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_ACCOUNT_FILE_H_
