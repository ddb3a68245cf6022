/*
 * Turns a query position into a signed text and back; opening checks the signature over the
 * payload before decoding it, then whether the position belongs to the query at hand.
 */
#include "cloud/query_cursor.h"

#include "cloud/crypto.h"

namespace zanvo {

std::string signCursor(const QueryCursor& cursor, std::string_view key) {
  std::string payload = encodeCursorPayload(cursor);
  return payload + "." + base64UrlEncode(hmacSha256(key, payload));
}

CloudResult<QueryCursor> openCursor(std::string_view text, std::string_view key, const CloudQuery& query) {
  const CloudError refused(CloudErrorCode::InvalidArguments, "the cursor was not given by this store's query");
  // Splits at the first dot, so the payload itself must hold none.
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return refused;
  std::string_view payload = text.substr(0, dot);
  auto signature = base64UrlDecode(text.substr(dot + 1));
  if (!signature || !constantTimeEquals(*signature, hmacSha256(key, payload))) return refused;
  auto cursor = decodeCursorPayload(payload);
  if (!cursor) return refused;
  // Direction counts only with a sort key: an unsorted query may flip `ascending` and still
  // continue.
  if (cursor->recordType != query.recordType || cursor->sortKey != query.sortKey ||
      (query.sortKey && cursor->ascending != query.ascending))
    return CloudError(CloudErrorCode::InvalidArguments, "the cursor continues another query");
  return cursor;
}

}  // namespace zanvo
