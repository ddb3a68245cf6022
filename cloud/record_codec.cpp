/*
 * Converts records and their fields between memory and JSON, and parses JSON text more strictly
 * than the JSON library does by default. Text goes through parseJson first; recordFromJson or
 * fieldsFromJson then checks the parsed value piece by piece and answers the first error met, not
 * a partial record. The writing side checks nothing and leaves out members that would be empty,
 * which the reading side accepts as absent. No state is kept between calls.
 */
#include "cloud/record_codec.h"

#include <limits>
#include <vector>

#include "cloud/cloud_rules.h"

namespace zanvo {

namespace {

CloudError invalid(std::string message) { return CloudError(CloudErrorCode::InvalidArguments, std::move(message)); }

// The parser stores non-negative numbers as unsigned and negative ones as signed, so both kinds
// are read. 9223372036854775808 is one past the int64_t maximum and is refused, since the cast
// would turn it negative. A float such as 1.0 gives nullopt too.
std::optional<int64_t> integerOf(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

// The JSON type alone selects the kind of value. Booleans, null, lists and fractions match no
// branch and reach the refusal at the end.
CloudResult<CloudValue> valueFromJson(const std::string& key, const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (auto status = checkTextValue(key, text); !status) return status.error();
    return CloudValue(text);
  }
  if (auto integer = integerOf(value)) return CloudValue(*integer);
  if (value.is_object()) {
    auto id = value.find("asset");
    auto size = value.find("size");
    // Exactly two members, so that an extra one is refused instead of silently lost.
    if (value.size() != 2 || id == value.end() || size == value.end() || !id->is_string())
      return invalid("field " + key + ": an asset is {\"asset\": id, \"size\": bytes}");
    const auto& idText = id->get_ref<const std::string&>();
    if (!isAssetId(idText)) return invalid("field " + key + ": an asset id is 64 lower-case hex digits");
    auto bytes = integerOf(*size);
    if (!bytes || *bytes < 0) return invalid("field " + key + ": an asset size is a whole number of bytes");
    return CloudValue(CloudAsset{"", idText, *bytes});
  }
  return invalid("field " + key + ": a value is a text, a 64-bit integer or an asset");
}

// Absent and malformed both give nullopt; only malformed sets `bad`. The flag is never cleared
// here, so one flag can serve several calls.
std::optional<int64_t> optionalInteger(const nlohmann::json& json, const char* name, bool& bad) {
  auto it = json.find(name);
  if (it == json.end()) return std::nullopt;
  auto value = integerOf(*it);
  if (!value) bad = true;
  return value;
}

}  // namespace

nlohmann::json fieldsToJson(const CloudFields& fields) {
  // Starts as an object so that a record without fields gives {} and not null, which
  // fieldsFromJson would refuse.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : fields) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      json[key] = *text;
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
      json[key] = *integer;
    } else {
      const auto& asset = std::get<CloudAsset>(value);
      // Two pairs that each begin with a text make the library build an object here, not a list of
      // lists.
      json[key] = {{"asset", asset.id}, {"size", asset.size}};
    }
  }
  return json;
}

CloudResult<CloudFields> fieldsFromJson(const nlohmann::json& json) {
  if (!json.is_object()) return invalid("fields must be an object");
  CloudFields fields;
  for (const auto& [key, value] : json.items()) {
    if (auto status = checkFieldKey(key); !status) return status.error();
    auto decoded = valueFromJson(key, value);
    if (!decoded) return decoded.error();
    fields.emplace(key, std::move(*decoded));
  }
  return fields;
}

nlohmann::json recordToJson(const CloudRecord& record) {
  nlohmann::json json = {{"recordType", record.recordType()},
                         {"recordName", record.recordName()},
                         {"zone", record.zone()},
                         {"fields", fieldsToJson(record.fields())}};
  // recordFromJson refuses an empty changeTag, so a record without one is written with none of the
  // four system members.
  if (!record.changeTag().empty()) {
    json["changeTag"] = record.changeTag();
    json["created"] = record.created().value_or(0);
    json["changed"] = record.changed().value_or(0);
    json["creator"] = record.creator();
  }
  if (!record.shortenedKeys().empty()) json["shortened"] = record.shortenedKeys();
  return json;
}

CloudResult<CloudRecord> recordFromJson(const nlohmann::json& json) {
  if (!json.is_object()) return invalid("a record must be an object");
  // Null means absent or not a text; where absence is allowed, the caller asks contains() first.
  // The pointer reaches into `json` and copies nothing.
  auto text = [&](const char* name) -> const std::string* {
    auto it = json.find(name);
    return it != json.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* type = text("recordType");
  const std::string* name = text("recordName");
  if (!type || !name) return invalid("a record needs recordType and recordName texts");
  if (auto status = checkRecordType(*type); !status) return status.error();
  if (auto status = checkRecordName(*name); !status) return status.error();
  CloudRecord record(*type, *name);
  if (json.contains("zone")) {
    const std::string* zone = text("zone");
    if (!zone) return invalid("zone must be a text");
    if (auto status = checkZone(*zone); !status) return status.error();
  }
  auto fieldsJson = json.find("fields");
  if (fieldsJson != json.end()) {
    auto fields = fieldsFromJson(*fieldsJson);
    if (!fields) return fields.error();
    for (auto& [key, value] : *fields) record.setStoredField(key, std::move(value));
  }
  // Without changeTag the other three system members are ignored, even when malformed. With it all
  // four are required.
  if (json.contains("changeTag")) {
    const std::string* tag = text("changeTag");
    const std::string* creator = text("creator");
    bool bad = false;
    auto created = optionalInteger(json, "created", bad);
    auto changed = optionalInteger(json, "changed", bad);
    if (!tag || tag->empty() || tag->size() > 255 || !creator || bad || !created || !changed)
      return invalid("a stored record needs changeTag, created, changed and creator");
    if (*creator != kDefaultOwner && !isUserRecordName(*creator)) return invalid("creator is not a user record name");
    for (unsigned char c : *tag)
      if (c < 0x21 || c > 0x7e) return invalid("changeTag holds a character outside printable ASCII");
    record.setSystemFields(*tag, *created, *changed, *creator);
  }
  // Must follow the fields: each shortened key has to name a field already set on the record.
  if (auto shortened = json.find("shortened"); shortened != json.end()) {
    if (!shortened->is_array()) return invalid("shortened must be a list of field keys");
    for (const auto& key : *shortened) {
      if (!key.is_string()) return invalid("shortened must be a list of field keys");
      const std::string& text = key.get_ref<const std::string&>();
      if (auto status = checkFieldKey(text); !status) return status.error();
      if (!record.get(text)) return invalid("shortened names a key the record does not hold: " + text);
      record.markShortened(text);
    }
  }
  return record;
}

// Deeper than any record or request goes: refused before parsing, since
// every level costs the parser memory.
constexpr int kMaxJsonDepth = 32;

// One pass without building anything: 32 open levels pass, the 33rd is refused. Brackets inside
// strings do not count. Mismatched brackets are left to the parser, which stops at the first one.
bool jsonTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

CloudResult<nlohmann::json> parseJson(std::string_view text) {
  // The parser would skip a byte-order mark; JSON on the wire carries none
  // (RFC 8259), and no client of ours sends one.
  if (text.starts_with("\xEF\xBB\xBF")) return invalid("the body starts with a byte-order mark; send JSON without one");
  if (jsonTooDeep(text)) return invalid("the body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  // A key twice in one object would be read as its first value by some
  // readers and as its last by others: refused. An object holds fewer
  // members than it named keys when one came twice.
  std::vector<size_t> keys;
  bool repeated = false;
  // `keys` is a stack with one count for each open object, so a nested object does not disturb its
  // parent's count. For {"a":1,"a":2} the count is 2 but the finished object holds 1 member, which
  // sets `repeated`.
  auto count = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys.push_back(0);
    if (event == Event::key && !keys.empty()) ++keys.back();
    if (event == Event::object_end && !keys.empty()) {
      if (parsed.size() != keys.back()) repeated = true;
      keys.pop_back();
    }
    // False would make the parser drop the value, and the member counts would no longer match.
    return true;
  };
  auto json = nlohmann::json::parse(text.begin(), text.end(), count, /*allow_exceptions=*/false);
  // With exceptions off, malformed text comes back as a discarded value, so this test precedes any
  // use of the result.
  if (json.is_discarded()) return invalid("the body is not well-formed JSON");
  if (repeated) return invalid("an object names one key twice");
  return json;
}

}  // namespace zanvo
