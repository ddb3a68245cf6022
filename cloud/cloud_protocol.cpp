/*
 * Turns cloud requests, answers, errors and query cursors into JSON text and back, in pairs of
 * encoder and decoder that must agree on member names. Decoders of requests and answers enter
 * through parseObject, read members with memberText and memberInteger, and return the first
 * failure they meet. Request decoders and the cursor decoder also pass onlyMembers, so a member
 * added to one of those encoders must be added to the decoder's list too, or the body is refused.
 * decodeError parses for itself, because it has to yield an error even from a body that is not
 * JSON. No state is kept between calls.
 */
#include "cloud/cloud_protocol.h"

#include <algorithm>
#include <limits>

#include "cloud/record_codec.h"

namespace zanvo {

using nlohmann::json;

namespace {

CloudError invalid(std::string message) { return CloudError(CloudErrorCode::InvalidArguments, std::move(message)); }

// Answers an error when `object` has a member outside `allowed`.
CloudStatus onlyMembers(const json& object, std::initializer_list<std::string_view> allowed) {
  // Only the names at this level are looked at; a nested object needs its own call, as
  // decodeSaveRequest does for "record".
  for (const auto& [key, value] : object.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return invalid("unknown member \"" + key + "\"");
  return {};
}

CloudResult<json> parseObject(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed) return parsed.error();
  // Valid JSON such as [] or 5 stops here, so callers can use find() and contains() for member
  // names on the result.
  if (!parsed->is_object()) return invalid("the body must be a JSON object");
  return std::move(*parsed);
}

// A missing member and one of another type both give null; a caller that must tell them apart
// tests contains() first. The pointer leads into `object`, so it is good only while that object
// lives and stays unchanged, and callers copy the text into their result.
const std::string* memberText(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Gives nothing for a missing member, a text, a fraction or a float such as 1.0, and for a whole
// number beyond int64_t.
std::optional<int64_t> memberInteger(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // The JSON library also counts unsigned numbers as integers, so this test must come before
  // is_number_integer(). It keeps 9223372036854775808, one above the int64_t maximum, from being
  // converted to a negative number.
  if (it->is_number_unsigned()) {
    auto u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

std::string_view policyName(SavePolicy policy) {
  switch (policy) {
    case SavePolicy::IfUnchanged: return "ifUnchanged";
    case SavePolicy::ChangedKeys: return "changedKeys";
    case SavePolicy::AllKeys: return "allKeys";
  }
  // Reached only by a value outside the enumerators, which C++ allows an enum to hold.
  return "ifUnchanged";
}

// The zone is optional: without one the body passes. A zone that is present must be a text, so
// null is an error and not the same as leaving it out.
CloudStatus checkZoneMember(const json& object) {
  if (!object.contains("zone")) return {};
  const std::string* zone = memberText(object, "zone");
  if (!zone) return invalid("zone must be a text");
  return checkZone(*zone);
}

// Reads an array of field keys, dropping repeats and keeping the order of first appearance:
// ["a","b","a"] gives a, b. `what` names the member in the error messages.
CloudResult<std::vector<std::string>> keyList(const json& value, const char* what) {
  if (!value.is_array()) return invalid(std::string(what) + " must be an array of field keys");
  // The limit counts the entries as sent, before repeats are dropped, so 1001 copies of one key
  // are refused. It also bounds the linear search for repeats below.
  if (value.size() > 1000) return invalid(std::string(what) + " holds at most 1000 keys");
  std::vector<std::string> keys;
  for (const auto& item : value) {
    if (!item.is_string()) return invalid(std::string(what) + " must be an array of field keys");
    const auto& key = item.get_ref<const std::string&>();
    if (auto status = checkFieldKey(key); !status) return status.error();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

// System sort keys are accepted before the field key rules are asked, so those rules have no say
// over them.
CloudStatus checkSortKey(std::string_view key) {
  if (isSystemSortKey(key)) return {};
  return checkFieldKey(key);
}

json systemFieldsJson(const SavedFields& saved) {
  return {{"changeTag", saved.changeTag}, {"created", saved.created}, {"changed", saved.changed},
          {"creator", saved.creator}};
}

}  // namespace

std::string_view scopeName(CloudScope scope) { return scope == CloudScope::Private ? "private" : "public"; }

// Matches the exact lower-case names; an unknown name gives nothing and not a default scope.
std::optional<CloudScope> scopeFromName(std::string_view name) {
  if (name == "private") return CloudScope::Private;
  if (name == "public") return CloudScope::Public;
  return std::nullopt;
}

// The policy decides how much of the record travels: AllKeys sends the complete set of fields and
// no key list, the other policies send the changed fields together with the list of changed keys.
std::string encodeSaveRequest(const CloudRecord& record, SavePolicy policy) {
  json recordJson = {{"recordType", record.recordType()}, {"recordName", record.recordName()}, {"zone", record.zone()}};
  // An empty tag is left out, and decodeSaveRequest then leaves the tag of its result untouched.
  if (!record.changeTag().empty()) recordJson["changeTag"] = record.changeTag();
  json body = {{"policy", policyName(policy)}};
  if (policy == SavePolicy::AllKeys) {
    recordJson["fields"] = fieldsToJson(record.fields());
  } else {
    CloudFields sent;
    // A changed key that has no value is skipped here but still listed in changedKeys below. With
    // a set to 1 and b without a value, fields holds only a while changedKeys holds a and b, and
    // that difference is all that tells the receiver about b.
    for (const std::string& key : record.changedKeys())
      if (const CloudValue* value = record.get(key)) sent.emplace(key, *value);
    recordJson["fields"] = fieldsToJson(sent);
    body["changedKeys"] = record.changedKeys();
  }
  body["record"] = std::move(recordJson);
  return body.dump();
}

// Checks the body from the outside in: member names, policy, record identity, fields, and last the
// key list, whose rules depend on the policy and the fields read before it.
CloudResult<SaveInput> decodeSaveRequest(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  if (auto status = onlyMembers(*object, {"policy", "record", "changedKeys"}); !status) return status.error();
  SaveInput input;
  const std::string* policy = memberText(*object, "policy");
  if (!policy) return invalid("policy must be ifUnchanged, changedKeys or allKeys");
  if (*policy == "ifUnchanged")
    input.policy = SavePolicy::IfUnchanged;
  else if (*policy == "changedKeys")
    input.policy = SavePolicy::ChangedKeys;
  else if (*policy == "allKeys")
    input.policy = SavePolicy::AllKeys;
  else
    return invalid("policy must be ifUnchanged, changedKeys or allKeys");

  auto recordIt = object->find("record");
  if (recordIt == object->end() || !recordIt->is_object()) return invalid("record must be an object");
  // This reference and the text pointers taken from it lead into `object`, which stays alive and
  // unmodified until the function returns.
  const json& record = *recordIt;
  if (auto status = onlyMembers(record, {"recordType", "recordName", "zone", "changeTag", "fields"}); !status)
    return status.error();
  const std::string* type = memberText(record, "recordType");
  const std::string* name = memberText(record, "recordName");
  if (!type || !name) return invalid("a record needs recordType and recordName texts");
  if (auto status = checkRecordType(*type); !status) return status.error();
  if (auto status = checkRecordName(*name); !status) return status.error();
  if (auto status = checkZoneMember(record); !status) return status.error();
  input.recordType = *type;
  input.recordName = *name;
  if (record.contains("changeTag")) {
    const std::string* tag = memberText(record, "changeTag");
    // The limit is 255 bytes, not characters.
    if (!tag || tag->size() > 255) return invalid("changeTag must be a text");
    input.changeTag = *tag;
  }
  auto fieldsIt = record.find("fields");
  // The member is required even when no field has a value: a save that sends only changed keys
  // without values still carries an empty set of fields.
  if (fieldsIt == record.end()) return invalid("a record to save needs fields");
  auto fields = fieldsFromJson(*fieldsIt);
  if (!fields) return fields.error();
  input.fields = std::move(*fields);

  auto keysIt = object->find("changedKeys");
  if (input.policy == SavePolicy::AllKeys) {
    // Even an empty changedKeys array is refused here, since its presence alone contradicts the
    // policy.
    if (keysIt != object->end()) return invalid("an allKeys save sends no changedKeys");
  } else {
    if (keysIt == object->end()) return invalid("this policy needs changedKeys");
    auto keys = keyList(*keysIt, "changedKeys");
    if (!keys) return keys.error();
    input.changedKeys.insert(keys->begin(), keys->end());
    // Sent fields must be a subset of changedKeys. Fields a and c with changedKeys a and b fail on
    // c, while b may lack a field, as encodeSaveRequest leaves it out when it has no value.
    for (const auto& [key, value] : input.fields)
      if (!input.changedKeys.contains(key)) return invalid("field " + key + " is sent but not among changedKeys");
  }
  return input;
}

std::string encodeSaved(const SavedFields& saved) { return json{{"record", systemFieldsJson(saved)}}.dump(); }

// All four system fields must be present with the right type; one missing field fails the whole
// answer, so a caller never gets a half-filled SavedFields.
CloudResult<SavedFields> decodeSaved(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  auto it = object->find("record");
  if (it == object->end() || !it->is_object()) return invalid("the answer holds no record");
  SavedFields saved;
  const std::string* tag = memberText(*it, "changeTag");
  const std::string* creator = memberText(*it, "creator");
  auto created = memberInteger(*it, "created");
  auto changed = memberInteger(*it, "changed");
  if (!tag || !creator || !created || !changed) return invalid("the answer lacks system fields");
  saved.changeTag = *tag;
  saved.creator = *creator;
  saved.created = *created;
  saved.changed = *changed;
  return saved;
}

std::string encodeNameRequest(std::string_view recordName) {
  // The zone is not a parameter: a name request always goes to the default zone.
  return json{{"recordName", recordName}, {"zone", kDefaultZone}}.dump();
}

// The zone is checked but not handed back; the result is the record name alone.
CloudResult<std::string> decodeNameRequest(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  if (auto status = onlyMembers(*object, {"recordName", "zone"}); !status) return status.error();
  const std::string* name = memberText(*object, "recordName");
  if (!name) return invalid("recordName must be a text");
  if (auto status = checkRecordName(*name); !status) return status.error();
  if (auto status = checkZoneMember(*object); !status) return status.error();
  return *name;
}

std::string encodeRecordAnswer(const CloudRecord& record) { return json{{"record", recordToJson(record)}}.dump(); }

// Only the presence of "record" is tested here; its shape is left to recordFromJson, whose result
// is passed on as it is.
CloudResult<CloudRecord> decodeRecordAnswer(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  auto it = object->find("record");
  if (it == object->end()) return invalid("the answer holds no record");
  return recordFromJson(*it);
}

std::string encodeQueryRequest(const CloudQuery& query) {
  json body = {{"recordType", query.recordType}, {"limit", query.limit}};
  // The direction travels only inside sortBy, so `ascending` is not sent when there is no sort
  // key.
  if (query.sortKey) body["sortBy"] = {{"key", *query.sortKey}, {"ascending", query.ascending}};
  if (query.desiredKeys) body["desiredKeys"] = *query.desiredKeys;
  // Sent only when true; leaving it out keeps the receiver's default.
  if (query.shortTexts) body["shortTexts"] = true;
  if (query.cursor) body["cursor"] = *query.cursor;
  return body.dump();
}

// Members other than recordType are optional, and one that is left out keeps the value a new
// CloudQuery has. One that is present with a wrong type or range is an error and does not fall
// back to that value.
CloudResult<CloudQuery> decodeQueryRequest(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  if (auto status = onlyMembers(*object, {"recordType", "sortBy", "limit", "desiredKeys", "shortTexts", "cursor"}); !status)
    return status.error();
  CloudQuery query;
  const std::string* type = memberText(*object, "recordType");
  if (!type) return invalid("recordType must be a text");
  if (auto status = checkRecordType(*type); !status) return status.error();
  query.recordType = *type;
  if (auto it = object->find("sortBy"); it != object->end()) {
    if (!it->is_object()) return invalid("sortBy must be {\"key\": ..., \"ascending\": ...}");
    if (auto status = onlyMembers(*it, {"key", "ascending"}); !status) return status.error();
    const std::string* key = memberText(*it, "key");
    if (!key) return invalid("sortBy.key must be a text");
    if (auto status = checkSortKey(*key); !status) return status.error();
    query.sortKey = *key;
    if (auto ascending = it->find("ascending"); ascending != it->end()) {
      if (!ascending->is_boolean()) return invalid("sortBy.ascending must be true or false");
      query.ascending = ascending->get<bool>();
    }
  }
  // contains() comes first because memberInteger gives nothing both for a missing limit and for
  // one like "5"; the first keeps the default, the second must fail.
  if (object->contains("limit")) {
    auto limit = memberInteger(*object, "limit");
    // The range is checked on the 64-bit value, before the cast to int could cut it.
    if (!limit || *limit < 1 || *limit > kMaxQueryLimit)
      return invalid("limit must be a whole number from 1 to " + std::to_string(kMaxQueryLimit));
    query.limit = static_cast<int>(*limit);
  }
  if (auto it = object->find("desiredKeys"); it != object->end()) {
    auto keys = keyList(*it, "desiredKeys");
    if (!keys) return keys.error();
    // An empty array is kept as a present but empty list, which differs from leaving desiredKeys
    // out.
    query.desiredKeys = std::move(*keys);
  }
  if (auto it = object->find("shortTexts"); it != object->end()) {
    if (!it->is_boolean()) return invalid("shortTexts must be true or false");
    query.shortTexts = it->get<bool>();
  }
  if (auto it = object->find("cursor"); it != object->end()) {
    // Only the type and a length of 1 to 4096 bytes are checked here; the content of the cursor is
    // not read.
    if (!it->is_string() || it->get_ref<const std::string&>().empty() || it->get_ref<const std::string&>().size() > 4096)
      return invalid("cursor must be a text that a query gave");
    query.cursor = it->get<std::string>();
  }
  return query;
}

std::string encodeQueryPage(const CloudQueryPage& page) {
  json records = json::array();
  for (const CloudRecord& record : page.records) records.push_back(recordToJson(record));
  json body = {{"records", std::move(records)}};
  // A page without a cursor has no such member at all, neither null nor an empty text, and
  // decodeQueryPage likewise leaves page.cursor unset then.
  if (page.cursor) body["cursor"] = *page.cursor;
  return body.dump();
}

CloudResult<CloudQueryPage> decodeQueryPage(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  auto records = object->find("records");
  if (records == object->end() || !records->is_array()) return invalid("the answer holds no records");
  CloudQueryPage page;
  for (const auto& item : *records) {
    auto record = recordFromJson(item);
    // One record that cannot be decoded fails the whole page, so a caller is not handed a page
    // with silent gaps.
    if (!record) return record.error();
    page.records.push_back(std::move(*record));
  }
  if (object->contains("cursor")) {
    const std::string* cursor = memberText(*object, "cursor");
    if (!cursor) return invalid("cursor must be a text");
    page.cursor = *cursor;
  }
  return page;
}

std::string encodeAccountInfo(const CloudAccountInfo& info) {
  return json{{"userRecordName", info.userRecordName},
              {"moderators", info.moderatorIds},
              {"maxAssetBytes", info.maxAssetBytes}}
      .dump();
}

CloudResult<CloudAccountInfo> decodeAccountInfo(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return object.error();
  CloudAccountInfo info;
  const std::string* user = memberText(*object, "userRecordName");
  if (!user || !isUserRecordName(*user)) return invalid("the answer holds no user record name");
  info.userRecordName = *user;
  auto moderators = object->find("moderators");
  if (moderators == object->end() || !moderators->is_array()) return invalid("the answer holds no moderators");
  // Entries that are not texts are skipped without an error, though the array itself is required.
  for (const auto& item : *moderators)
    if (item.is_string()) info.moderatorIds.push_back(item.get<std::string>());
  // A missing or unusable size becomes 0 and does not fail the answer, unlike the members above.
  info.maxAssetBytes = memberInteger(*object, "maxAssetBytes").value_or(0);
  return info;
}

// Several codes share a status: 413 stands for three of them, 404 and 500 for two each. The status
// alone therefore cannot restore the code, which is why encodeError also writes the code's name
// into the body.
int httpStatusOf(CloudErrorCode code) {
  switch (code) {
    case CloudErrorCode::NotFound: return 404;
    case CloudErrorCode::ServerRecordChanged: return 409;
    case CloudErrorCode::PermissionDenied: return 403;
    case CloudErrorCode::ContentRefused: return 422;
    case CloudErrorCode::InvalidArguments: return 400;
    case CloudErrorCode::AssetTooLarge: return 413;
    case CloudErrorCode::LimitExceeded: return 413;
    case CloudErrorCode::RequestTooLarge: return 413;
    case CloudErrorCode::AssetUnavailable: return 404;
    case CloudErrorCode::NotAuthenticated: return 401;
    case CloudErrorCode::NetworkFailure: return 502;
    case CloudErrorCode::TransferTooSlow: return 408;
    case CloudErrorCode::ServiceUnavailable: return 503;
    case CloudErrorCode::StoreDamaged: return 500;
    case CloudErrorCode::DiskFull: return 507;
    case CloudErrorCode::Internal: return 500;
  }
  // For a value outside the enumerators. The switch has no default, so compilers can warn when a
  // new code lacks a case.
  return 500;
}

std::string encodeError(const CloudError& error) {
  json body = {{"code", cloudErrorCodeName(error.code)}, {"message", error.message}};
  if (error.serverRecord) body["serverRecord"] = recordToJson(*error.serverRecord);
  return json{{"error", std::move(body)}}.dump();
}

// Starts from an error guessed from the status, then lets the body refine it. 502 and 504 return
// before the body is read; 413 and 503 depend on whether the body holds an error object.
CloudError decodeError(int status, std::string_view body) {
  // Used when the body names no known code. The specific statuses must come before the 4xx range:
  // 404 gives NotFound, 409 falls through to InvalidArguments, and 500 stays Internal.
  CloudErrorCode fallback = CloudErrorCode::Internal;
  if (status == 401) fallback = CloudErrorCode::NotAuthenticated;
  else if (status == 403) fallback = CloudErrorCode::PermissionDenied;
  else if (status == 404) fallback = CloudErrorCode::NotFound;
  else if (status == 413) fallback = CloudErrorCode::LimitExceeded;
  else if (status == 503) fallback = CloudErrorCode::ServiceUnavailable;
  else if (status >= 400 && status < 500) fallback = CloudErrorCode::InvalidArguments;
  CloudError error(fallback, "the server answered " + std::to_string(status));
  // The server never answers 502 or 504, and its 503 carries its error: a
  // proxy in front says so when the server behind it is away, as when
  // nothing answers at its address; with 504 the proxy had passed the
  // request on and stopped waiting, so the server may have done it. A 413 without the server's own error (an
  // HTML page) is a proxy's too, and says nothing of the account's quota.
  CloudError away(CloudErrorCode::NetworkFailure,
                  "the proxy in front of the server cannot reach it (" + std::to_string(status) + ")");
  away.behindProxy = true;
  if (status == 502) return away;
  if (status == 504) {
    CloudError gaveUp(CloudErrorCode::NetworkFailure,
                      "the proxy in front of the server gave up waiting for its answer (504)");
    gaveUp.behindProxy = true;
    gaveUp.outcomeUnknown = true;
    return gaveUp;
  }
  const CloudError tooLarge(CloudErrorCode::RequestTooLarge,
                            "the server or a proxy in front of it refused a request of this size (413)");
  // Picks the result for a body without an error object. It must run before `error` is refined
  // below, as it captures by reference and would return the changed one.
  const auto notTheServers = [&]() -> CloudError {
    if (status == 413) return tooLarge;
    if (status == 503) return away;
    return error;
  };
  auto parsed = parseJson(body);
  if (!parsed || !parsed->is_object()) return notTheServers();
  auto it = parsed->find("error");
  if (it == parsed->end() || !it->is_object()) return notTheServers();
  // An unknown code name keeps the guess from the status, while the message is still taken over.
  // So a 413 with an error object and an unknown code stays LimitExceeded and does not become
  // RequestTooLarge.
  if (const std::string* code = memberText(*it, "code"))
    if (auto known = cloudErrorCodeFromName(*code)) error.code = *known;
  if (const std::string* message = memberText(*it, "message")) error.message = *message;
  if (auto record = it->find("serverRecord"); record != it->end()) {
    auto decoded = recordFromJson(*record);
    // A server record that cannot be decoded is dropped, and the code and message still reach the
    // caller.
    if (decoded) error.serverRecord = std::make_shared<CloudRecord>(std::move(*decoded));
  }
  return error;
}

bool isSystemSortKey(std::string_view key) { return key == kSortByCreated || key == kSortByChanged; }

// Reduces a record to the value it sorts by. Without a sort key, or when the record lacks the
// field, the position stays at rank 0, so such records differ by name alone. The rank keeps kinds
// apart: integer 5 gets rank 1 and text "5" rank 2, and only the member that fits the rank is
// filled.
SortPosition sortPositionOf(const StoredRecord& record, const std::optional<std::string>& sortKey) {
  SortPosition position;
  if (!sortKey) return position;
  if (*sortKey == kSortByCreated || *sortKey == kSortByChanged) {
    position.rank = 1;
    position.integer = *sortKey == kSortByCreated ? record.created : record.changed;
    return position;
  }
  auto it = record.fields.find(*sortKey);
  if (it == record.fields.end()) return position;
  if (const auto* integer = std::get_if<int64_t>(&it->second)) {
    position.rank = 1;
    position.integer = *integer;
  } else if (const auto* text = std::get_if<std::string>(&it->second)) {
    position.rank = 2;
    // The first kSortTextCharacters code points: lead bytes are those that
    // are not 10xxxxxx.
    size_t end = 0;
    // Continuation bytes fail the first test and so are not counted; the loop stops at the lead
    // byte after the last one allowed. If the limit were 2, "aéb" (4 bytes) would stop at b with
    // end = 3 and keep "aé". Cutting inside a character would leave invalid UTF-8, on which dump()
    // in encodeCursorPayload throws.
    for (int characters = 0; end < text->size(); ++end)
      if ((static_cast<unsigned char>((*text)[end]) & 0xc0) != 0x80 && characters++ == kSortTextCharacters) break;
    position.text = text->substr(0, end);
  } else {
    position.rank = 3;
    // std::get throws when the value holds another kind, so a new kind of field value needs its
    // own branch before this one.
    position.text = std::get<CloudAsset>(it->second).id;
  }
  return position;
}

// Packs the query and the last position under one-letter names that decodeCursorPayload must know.
// "k" is written only for a sorted query, so its absence means no sort key.
std::string encodeCursorPayload(const QueryCursor& cursor) {
  json body = {{"v", 1},
               {"t", cursor.recordType},
               {"a", cursor.ascending},
               {"r", cursor.last.rank},
               {"i", cursor.last.integer},
               {"x", cursor.last.text},
               {"n", cursor.lastName}};
  if (cursor.sortKey) body["k"] = *cursor.sortKey;
  return base64UrlEncode(body.dump());
}

// Gives the same message for every failure, replacing the more precise errors of the parser and
// the checks.
CloudResult<QueryCursor> decodeCursorPayload(std::string_view payload) {
  auto bytes = base64UrlDecode(payload);
  if (!bytes) return invalid("not a cursor");
  auto object = parseObject(*bytes);
  if (!object) return invalid("not a cursor");
  if (!onlyMembers(*object, {"v", "t", "k", "a", "r", "i", "x", "n"})) return invalid("not a cursor");
  QueryCursor cursor;
  const std::string* type = memberText(*object, "t");
  const std::string* text = memberText(*object, "x");
  const std::string* name = memberText(*object, "n");
  auto version = memberInteger(*object, "v");
  auto rank = memberInteger(*object, "r");
  auto integer = memberInteger(*object, "i");
  auto ascending = object->find("a");
  // Comparing an empty optional with 1 counts as unequal, so a missing version is refused like a
  // wrong one. The rank is limited to 0-3 before it is cast to int.
  if (!type || !text || !name || version != 1 || !rank || *rank < 0 || *rank > 3 || !integer ||
      ascending == object->end() || !ascending->is_boolean())
    return invalid("not a cursor");
  if (!checkRecordType(*type) || !checkRecordName(*name)) return invalid("not a cursor");
  cursor.recordType = *type;
  cursor.ascending = ascending->get<bool>();
  cursor.last.rank = static_cast<int>(*rank);
  cursor.last.integer = *integer;
  cursor.last.text = *text;
  cursor.lastName = *name;
  if (object->contains("k")) {
    const std::string* key = memberText(*object, "k");
    // The key passes the same check as sortBy.key in decodeQueryRequest.
    if (!key || !checkSortKey(*key)) return invalid("not a cursor");
    cursor.sortKey = *key;
  }
  return cursor;
}

std::string base64UrlEncode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds up to whole groups of four, so one byte reserves 4 characters though only 2 are
  // written.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Three bytes form 24 bits, written as four 6-bit digits: "Man" gives "TWFu". The bytes go
  // through uint8_t because a negative char would otherwise set the upper bits.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two digits, its 8 bits followed by 4 zero bits: "M" gives "TQ". Two bytes
  // left give three digits with 2 zero bits: "Ma" gives "TWE". No padding is added.
  if (i + 1 == bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

// Gives nothing for a character outside the alphabet, which includes "=", so padded text is
// refused. An empty text decodes to an empty string.
std::optional<std::string> base64UrlDecode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // A single leftover digit has 6 bits, too few for a byte, so no encoded text has this length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Earlier bits shift out at the top of the buffer; at most 12 low bits are still waiting, so
    // nothing needed is lost.
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // Leftover bits must be zero so that each text has one decoding.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace zanvo
