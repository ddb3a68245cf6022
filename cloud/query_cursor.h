// Query cursors as the stores hand them out: the payload of
// cloud_protocol.h, a ".", and the base64url HMAC-SHA256 of the payload under
// the store's own key. A cursor that does not verify, or that continues
// another query (type, sort key or direction), is refused with
// InvalidArguments: nobody can forge a position.
//
// Thread-safety: pure functions.
#ifndef ZANVO_CLOUD_QUERY_CURSOR_H_
#define ZANVO_CLOUD_QUERY_CURSOR_H_

#include <string>
#include <string_view>

#include "cloud/cloud_database.h"
#include "cloud/cloud_protocol.h"

namespace zanvo {

std::string signCursor(const QueryCursor& cursor, std::string_view key);
CloudResult<QueryCursor> openCursor(std::string_view text, std::string_view key, const CloudQuery& query);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_QUERY_CURSOR_H_
