// A request's head as zanvo-cloudd reads it before Beast parses it: where
// the head ends in the bytes that came, whether it folds a header line, and
// what its method and target name (PROTOCOL.md's routes).
//
// The routes: GET /v1/account; POST /v1/<scope>/{save,fetch,query,delete};
// PUT and GET /v1/<scope>/assets/<asset id>. Anything else is
// Route::Unknown (404), a known path with another method included.
//
// Thread-safety: stateless; callable from any thread.
#ifndef ZANVO_CLOUD_SERVER_REQUEST_HEAD_H_
#define ZANVO_CLOUD_SERVER_REQUEST_HEAD_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http/verb.hpp>

#include "cloud/cloud_protocol.h"

namespace zanvo {

enum class Route { Account, Json, AssetUpload, AssetDownload, Unknown };

// What a request names: its route and, for the scoped ones, the scope and
// the operation or asset id.
struct Target {
  Route route = Route::Unknown;
  CloudScope scope = CloudScope::Private;
  std::string operation;  // save, fetch, query, delete; or the asset id
  std::string path;
  std::string query;  // after '?'
};

Target targetOf(boost::beast::http::verb method, std::string_view text);

// A query string's value of `name`, percent-decoded ('+' is a space); none
// when absent or badly encoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// Where a request's head (its request line and header lines) ends in
// `bytes`: the offset just after the empty line that ends it, or 0 while it
// has not come whole. Bytes before `from` were looked at already.
size_t requestHeadEnd(std::string_view bytes, size_t from);

// Whether a header line of `head` goes on in the next (obs-fold: a line
// that starts with a space or a tab).
bool foldsALine(std::string_view head);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_REQUEST_HEAD_H_
