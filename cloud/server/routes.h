// What each of zanvo-cloudd's routes does at the store for a request read
// whole, and the answer it gets (PROTOCOL.md): the HTTP side only reads
// requests and sends these answers.
//
// Thread-safety: the functions block on the database (the store's own
// connections) and may run on any thread at once.
#ifndef ZANVO_CLOUD_SERVER_ROUTES_H_
#define ZANVO_CLOUD_SERVER_ROUTES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cloud/cloud_error.h"
#include "cloud/server/pg_store.h"
#include "cloud/server/request_head.h"

namespace zanvo {

// An answer: JSON, or an asset sent a piece at a time.
struct Reply {
  int status = 200;
  std::string body;
  std::optional<PgCloudStore::AssetSource> asset;  // when set, the answer is its bytes
  bool close = false;
  int retryAfter = 0;  // seconds, for a refusal that a moment may lift
};

Reply jsonReply(std::string body);
// The error's own status unless `status` is given.
Reply errorReply(const CloudError& error, int status = 0);
// 503 with Retry-After: 1, for a budget or a turn that a moment may free.
Reply busyReply();

// The account of a bearer token, by its SHA-256 (hex), into `caller`:
// status 0, or the refusal.
Reply authenticate(PgCloudStore& store, const std::string& tokenHash, std::string& caller);

// The work of one request of `caller`. `room` is asked for a listing's or
// a fetch's room by the bytes of the rows the database sent, before they
// become records; false refuses the request (what it answers then is the
// caller's).
Reply serveRoute(PgCloudStore& store, const Target& target, const std::string& caller, const std::string& body,
                 const std::string& uploadPath, const std::function<bool(int64_t)>& room);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_ROUTES_H_
