// JSON forms of fields and records. The same form travels between client and
// server and is what both stores keep in their fields column:
//
//   fields  {"<key>": <value>, ...} where a value is a JSON string (text), a
//           JSON integer (64-bit), or {"asset": "<64 hex>", "size": <bytes>}
//   record  {"recordType", "recordName", "zone", "fields", and once stored
//           "changeTag", "created", "changed" (ms since the epoch), "creator";
//           "shortened": [keys] when texts were cut for a listing}
//
// Decoding checks every name and value by the rules of cloud_rules.h and
// answers InvalidArguments with the reason; it never throws.
//
// Thread-safety: pure functions.
#ifndef ZANVO_CLOUD_RECORD_CODEC_H_
#define ZANVO_CLOUD_RECORD_CODEC_H_

#include <string>

#include <nlohmann/json.hpp>

#include "cloud/cloud_error.h"
#include "cloud/cloud_record.h"

namespace zanvo {

// Assets must carry their id and size; the local path is not encoded.
nlohmann::json fieldsToJson(const CloudFields& fields);
CloudResult<CloudFields> fieldsFromJson(const nlohmann::json& json);

nlohmann::json recordToJson(const CloudRecord& record);
CloudResult<CloudRecord> recordFromJson(const nlohmann::json& json);

// Parses `text` as JSON without throwing; InvalidArguments when malformed.
CloudResult<nlohmann::json> parseJson(std::string_view text);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_RECORD_CODEC_H_
