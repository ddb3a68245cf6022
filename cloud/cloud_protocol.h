// The bodies of the zanvo-cloudd protocol (PROTOCOL.md): the JSON requests
// the client sends and the server decodes, the answers the other way, error
// bodies and their HTTP statuses, and the query cursor's payload. The server
// decodes strictly (an unknown member is an error); the client ignores
// members it does not know.
//
// Decoders never throw: malformed input answers InvalidArguments.
//
// Thread-safety: pure functions.
#ifndef ZANVO_CLOUD_CLOUD_PROTOCOL_H_
#define ZANVO_CLOUD_CLOUD_PROTOCOL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/cloud_database.h"
#include "cloud/cloud_error.h"
#include "cloud/cloud_record.h"
#include "cloud/cloud_rules.h"

namespace zanvo {

std::string_view scopeName(CloudScope scope);  // "private" or "public"
std::optional<CloudScope> scopeFromName(std::string_view name);

// POST /v1/<scope>/save. Asset values must carry their ids.
std::string encodeSaveRequest(const CloudRecord& record, SavePolicy policy);
CloudResult<SaveInput> decodeSaveRequest(std::string_view body);

// The answer to a save: the record's new system fields.
struct SavedFields {
  std::string changeTag;
  int64_t created = 0;
  int64_t changed = 0;
  std::string creator;
};
std::string encodeSaved(const SavedFields& saved);
CloudResult<SavedFields> decodeSaved(std::string_view body);

// POST /v1/<scope>/fetch and /delete: {"recordName": ..., "zone": ...}.
std::string encodeNameRequest(std::string_view recordName);
CloudResult<std::string> decodeNameRequest(std::string_view body);

// The answer to a fetch, and the record of an error: {"record": {...}}.
std::string encodeRecordAnswer(const CloudRecord& record);
CloudResult<CloudRecord> decodeRecordAnswer(std::string_view body);

// POST /v1/<scope>/query.
std::string encodeQueryRequest(const CloudQuery& query);
CloudResult<CloudQuery> decodeQueryRequest(std::string_view body);
std::string encodeQueryPage(const CloudQueryPage& page);
CloudResult<CloudQueryPage> decodeQueryPage(std::string_view body);

// GET /v1/account.
std::string encodeAccountInfo(const CloudAccountInfo& info);
CloudResult<CloudAccountInfo> decodeAccountInfo(std::string_view body);

// Errors: {"error": {"code": "...", "message": "...", "serverRecord"?: {...}}}.
int httpStatusOf(CloudErrorCode code);
std::string encodeError(const CloudError& error);
// The error an answer with `status` and `body` stands for, whatever its body.
CloudError decodeError(int status, std::string_view body);

// Where a sorted query stands: a record's position under the sort order of
// CloudQuery (kind rank 0-3, the integer or text value, then the name).
struct SortPosition {
  int rank = 0;  // 0 absent, 1 integer, 2 text, 3 asset
  int64_t integer = 0;
  std::string text;  // the text, or the asset id
};
SortPosition sortPositionOf(const StoredRecord& record, const std::optional<std::string>& sortKey);
bool isSystemSortKey(std::string_view key);

// What a cursor carries: the query it continues and the last record given.
struct QueryCursor {
  std::string recordType;
  std::optional<std::string> sortKey;
  bool ascending = true;
  SortPosition last;
  std::string lastName;
};
// base64url of its JSON; the stores sign it (query_cursor.h).
std::string encodeCursorPayload(const QueryCursor& cursor);
CloudResult<QueryCursor> decodeCursorPayload(std::string_view payload);

// RFC 4648 base64url without padding.
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_PROTOCOL_H_
