/*
 * Decides what a caller may do with cloud records and what a save would store, without storing
 * anything. planSave merges the request with the stored record, settles the public counters,
 * checks permissions and then checks the merged fields; its result is the full set of fields to
 * keep, which changesNothing can compare with the stored ones. Deleting and reading have their
 * own, smaller checks. recordForCaller and shortenTexts shape the records that go out. No state is
 * kept between calls, so a decision holds only as long as the stored record passed in is still
 * current.
 */
#include "cloud/cloud_rules.h"

#include <algorithm>
#include <limits>

#include "cloud/record_codec.h"

namespace zanvo {

namespace {

CloudError invalid(std::string message) { return CloudError(CloudErrorCode::InvalidArguments, std::move(message)); }

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(unsigned char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); }

// The test for an empty text must come before text[0] is read. Letters are ASCII only, whatever
// the locale, and an underscore may not come first, so a name such as ___createTime can never be a
// field of a record.
bool isIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 255 || !isAsciiLetter(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

// Decodes UTF-8, calling `accept` with each code point; false on a malformed
// sequence (overlong forms, surrogates and values above U+10FFFF included) or
// when `accept` refuses a code point.
template <typename Accept>
bool forEachCodePoint(std::string_view text, Accept accept) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t length;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      cp = lead & 0x1f;
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      cp = lead & 0x0f;
      length = 3;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      cp = lead & 0x07;
      length = 4;
    } else {
      // Left over are continuation bytes without a lead (80 to BF), C0 and C1, which could only
      // start overlong forms, and F5 and up, which would lie beyond U+10FFFF.
      return false;
    }
    // Makes sure the whole sequence is there before the loop reads its further bytes.
    if (i + length > text.size()) return false;
    // Each further byte adds six bits. E5 91 A8, for example: E5 gives 5, 91 makes it 0x151, and
    // A8 makes it 0x5468.
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3f);
    }
    // E0 80 80 would give 0, an overlong form, and F4 90 80 80 would give 0x110000, beyond the
    // last code point. Two-byte forms need no test, since the lowest lead C2 already starts at
    // U+0080.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    if (!accept(cp)) return false;
    i += length;
  }
  return true;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// Assets are the same when their ids are, since the id stands for the contents; the path is local
// and does not count. The size is ignored here too, which is why changesNothing compares it
// separately.
bool sameValue(const CloudValue& a, const CloudValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* asset = std::get_if<CloudAsset>(&a)) return asset->id == std::get<CloudAsset>(b).id;
  return a == b;
}

const std::string* textField(const CloudFields& fields, std::string_view key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : std::get_if<std::string>(&it->second);
}

std::optional<int64_t> integerField(const CloudFields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  if (const auto* value = std::get_if<int64_t>(&it->second)) return *value;
  return std::nullopt;
}

// Looks for the words as plain byte sequences anywhere in the text, so case matters and a word
// also matches inside a longer one. Empty words are skipped because find would report them in
// every text.
bool holdsForbiddenWord(const CloudRules& rules, const CloudFields& fields) {
  for (std::string_view key : {"Name", "Description", "UploadUserName"}) {
    const std::string* text = textField(fields, key);
    if (!text) continue;
    for (const std::string& word : rules.forbiddenWords)
      if (!word.empty() && text->find(word) != std::string::npos) return true;
  }
  return false;
}

bool isCounter(std::string_view key) {
  return key == kDownloadTimesKey || key == kVoteUpTimesKey || key == kVoteDownTimesKey;
}

// The counters of a public record as the store counts them (CloudRules::
// sharedPublic): whatever a save sends, a new record's are 0 and a stored
// one's stay, but for a download (`download`, or DownloadTimes sent as the
// stored value plus one): the stored count plus one.
void settleCounters(const StoredRecord* stored, bool download, CloudFields& fields) {
  for (std::string_view key : {kDownloadTimesKey, kVoteUpTimesKey, kVoteDownTimesKey}) {
    auto it = fields.find(key);
    // A new record: a counter that was sent becomes 0 whatever its value or type, and one that was
    // not sent is not added.
    if (!stored) {
      if (it != fields.end()) it->second = int64_t{0};
      continue;
    }
    auto before = stored->fields.find(key);
    const auto was = integerField(stored->fields, key);
    const auto now = integerField(fields, key);
    // The test against the maximum keeps the + 1 from overflowing; a count that has reached it
    // stays as stored. With 10 stored, a plain save sending 11 gives 11 and one sending 15 gives
    // 10, but when `download` is set even a stale 3 gives 11.
    if (key == kDownloadTimesKey && was && *was < std::numeric_limits<int64_t>::max() &&
        (download || (now && *now == *was + 1))) {
      fields.insert_or_assign(std::string(key), *was + 1);
    } else if (before == stored->fields.end()) {
      // The stored record lacks this counter, so a save cannot bring it in.
      if (it != fields.end()) fields.erase(it);
    } else {
      // The stored value goes back in even if the save left the key out, so saving with AllKeys
      // does not lose the votes.
      fields.insert_or_assign(std::string(key), before->second);
    }
  }
}

// The keys whose stored value a save would change.
std::set<std::string> changedKeysBetween(const CloudFields& before, const CloudFields& after) {
  std::set<std::string> keys;
  for (const auto& [key, value] : before) {
    auto it = after.find(key);
    if (it == after.end() || !sameValue(value, it->second)) keys.insert(key);
  }
  for (const auto& [key, value] : after)
    if (!before.contains(key)) keys.insert(key);
  return keys;
}

}  // namespace

bool CloudRules::isModerator(std::string_view userRecordName) const {
  return std::find(moderatorIds.begin(), moderatorIds.end(), userRecordName) != moderatorIds.end();
}

CloudStatus checkRecordType(std::string_view type) {
  if (!isIdentifier(type)) return invalid("a record type is a letter followed by letters, digits or _ (at most 255)");
  return {};
}

CloudStatus checkFieldKey(std::string_view key) {
  if (!isIdentifier(key)) return invalid("a field key is a letter followed by letters, digits or _ (at most 255)");
  return {};
}

CloudStatus checkRecordName(std::string_view name) {
  if (name.empty() || name.size() > 255) return invalid("a record name has 1 to 255 bytes");
  if (!forEachCodePoint(name, [](char32_t cp) { return !isControl(cp); }))
    return invalid("a record name is UTF-8 without control characters");
  return {};
}

CloudStatus checkZone(std::string_view zone) {
  if (zone != kDefaultZone) return invalid("the only zone is _defaultZone");
  return {};
}

CloudStatus checkTextValue(std::string_view key, std::string_view text) {
  auto allowed = [](char32_t cp) { return !isControl(cp) || cp == '\t' || cp == '\n' || cp == '\r'; };
  if (!forEachCodePoint(text, allowed))
    return invalid("field " + std::string(key) + ": a text is UTF-8 without control characters other than tab and line ends");
  return {};
}

bool isUserRecordName(std::string_view name) {
  return name.size() == 33 && name[0] == '_' &&
         std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return isLowerHex(c); });
}

// Only hex digits pass, so an id cannot contain a dot or a slash.
bool isAssetId(std::string_view id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return isLowerHex(c); });
}

CloudStatus checkFields(const CloudFields& fields) {
  for (const auto& [key, value] : fields) {
    if (auto status = checkFieldKey(key); !status) return status;
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (auto status = checkTextValue(key, *text); !status) return status;
    } else if (const auto* asset = std::get_if<CloudAsset>(&value)) {
      // An asset fresh from CloudAsset::fromFile has no id and the size -1, so it is refused until
      // both are filled in.
      if (!isAssetId(asset->id) || asset->size < 0) return invalid("field " + key + ": an asset without id or size");
    }
  }
  // Measures the JSON text of the fields, so keys, quotes and escapes count towards the limit, not
  // just the values.
  if (static_cast<int64_t>(fieldsToJson(fields).dump().size()) > kMaxRecordBytes)
    return CloudError(CloudErrorCode::LimitExceeded, "a record's fields hold at most 1 MiB");
  return {};
}

// True for a save that touches DownloadTimes alone and gives it an integer. The number itself does
// not matter, as settleCounters counts from the stored one. Removing the key does not qualify,
// because then there is no integer among the fields.
bool countsADownload(const SaveInput& input) {
  return input.policy != SavePolicy::AllKeys && input.changedKeys.size() == 1 &&
         input.changedKeys.contains(kDownloadTimesKey) && integerField(input.fields, kDownloadTimesKey).has_value();
}

// A null `stored` means that no record has this name. The order matters: the caller's view of the
// record and its tag come first, then the merge, then the counters, and only then the permission
// and size checks, which judge what would really be stored.
CloudResult<CloudFields> planSave(const CloudRules& rules, CloudScope scope, std::string_view caller,
                                  const StoredRecord* stored, const SaveInput& input) {
  // Comes before the type check, whose message would tell a stranger the type of somebody else's
  // private record.
  if (stored && scope == CloudScope::Private && stored->owner != caller)
    return CloudError(CloudErrorCode::NotFound, "no record named " + input.recordName);
  if (stored && stored->recordType != input.recordType)
    return invalid("record " + input.recordName + " is of type " + stored->recordType);
  // With the tag 17 sent, a stored tag of 18 gives ServerRecordChanged and a missing record gives
  // NotFound. An empty tag with no stored record creates one.
  if (input.policy == SavePolicy::IfUnchanged) {
    if (stored && input.changeTag != stored->changeTag)
      return CloudError(CloudErrorCode::ServerRecordChanged, "record " + input.recordName + " changed on the server");
    if (!stored && !input.changeTag.empty())
      return CloudError(CloudErrorCode::NotFound, "record " + input.recordName + " no longer exists");
  }

  CloudFields result;
  if (input.policy == SavePolicy::AllKeys) {
    result = input.fields;
  } else {
    // The stored fields are the base and only the named keys are touched. With {A: 1, B: 2}
    // stored, the changed keys A and B and the field A: 5, the result is {A: 5}: B was named
    // without a value and so is erased.
    if (stored) result = stored->fields;
    for (const std::string& key : input.changedKeys) {
      auto it = input.fields.find(key);
      if (it == input.fields.end())
        result.erase(key);
      else
        result.insert_or_assign(key, it->second);
    }
  }
  // A path names a file on the sender's machine and has no meaning in the store.
  for (auto& [key, value] : result)
    if (auto* asset = std::get_if<CloudAsset>(&value)) asset->path.clear();

  // Must come before the permission check below: a stranger's stale download count is turned into
  // the stored count plus one and passes, and counters that may not change are put back instead of
  // causing a refusal.
  if (scope == CloudScope::Public && rules.sharedPublic) settleCounters(stored, countsADownload(input), result);
  if (scope == CloudScope::Public) {
    if (!stored) {
      if (holdsForbiddenWord(rules, result))
        return CloudError(CloudErrorCode::ContentRefused, "the record holds a word that may not be shared");
    } else if (stored->owner != caller && !rules.isModerator(caller)) {
      // For anyone but the creator or a moderator, the merged fields may differ from the stored
      // ones in DownloadTimes alone, and a save that changes nothing passes too.
      auto changed = changedKeysBetween(stored->fields, result);
      const bool onlyCount = changed.empty() || (changed.size() == 1 && *changed.begin() == kDownloadTimesKey);
      if (!onlyCount)
        return CloudError(CloudErrorCode::PermissionDenied, "only its creator or a moderator changes this record");
      if (!changed.empty()) {
        auto before = integerField(stored->fields, kDownloadTimesKey);
        auto after = integerField(result, kDownloadTimesKey);
        // Where the counters were not settled above, the sent number itself is judged: 43 over a
        // stored 42 passes, 44 does not. The test against the maximum stands before the addition
        // so that it cannot overflow.
        if (!before || !after || *before == std::numeric_limits<int64_t>::max() || *after != *before + 1)
          return CloudError(CloudErrorCode::PermissionDenied, "DownloadTimes may only stay or rise by one");
      }
    }
  }
  // Checks the merged fields, not just those sent, so a small change can still exceed the limit
  // together with what is already stored.
  if (auto status = checkFields(result); !status) return status.error();
  if (scope == CloudScope::Public && rules.sharedPublic &&
      static_cast<int64_t>(fieldsToJson(result).dump().size()) > rules.maxPublicRecordBytes) {
    // An old larger record still counts downloads.
    bool onlyCounters = stored != nullptr;
    if (stored)
      for (const std::string& key : changedKeysBetween(stored->fields, result)) onlyCounters = onlyCounters && isCounter(key);
    if (!onlyCounters) return CloudError(CloudErrorCode::LimitExceeded, kPublicRecordTooLarge);
  }
  return result;
}

bool changesNothing(const StoredRecord& stored, const CloudFields& planned) {
  // With equal counts, finding every planned key among the stored ones also shows that no stored
  // key was dropped. The std::get further down cannot throw, as sameValue has already made sure
  // both values have the same type.
  if (stored.fields.size() != planned.size()) return false;
  for (const auto& [key, value] : planned) {
    auto it = stored.fields.find(key);
    if (it == stored.fields.end() || !sameValue(it->second, value)) return false;
    // An asset named with another size is a change (the store refuses it).
    if (const auto* asset = std::get_if<CloudAsset>(&value))
      if (asset->size != std::get<CloudAsset>(it->second).size) return false;
  }
  return true;
}

CloudStatus checkDelete(const CloudRules& rules, CloudScope scope, std::string_view caller,
                        const StoredRecord& stored) {
  // The private scope is answered before moderators are considered, so a moderator has no say over
  // private records and gets the same NotFound as other callers.
  if (stored.owner == caller) return {};
  if (scope == CloudScope::Private) return CloudError(CloudErrorCode::NotFound, "no such record");
  if (rules.isModerator(caller)) return {};
  return CloudError(CloudErrorCode::PermissionDenied, "only its creator or a moderator deletes this record");
}

bool mayRead(CloudScope scope, std::string_view caller, std::string_view owner) {
  return scope == CloudScope::Public || owner == caller;
}

// A set, so an asset used under two keys is listed once.
std::set<std::string> assetIds(const CloudFields& fields) {
  std::set<std::string> ids;
  for (const auto& [key, value] : fields)
    if (const auto* asset = std::get_if<CloudAsset>(&value)) ids.insert(asset->id);
  return ids;
}

CloudRecord recordForCaller(const std::string& recordName, const StoredRecord& stored, std::string_view caller,
                            const std::optional<std::vector<std::string>>& desiredKeys) {
  CloudRecord record(stored.recordType, recordName);
  for (const auto& [key, value] : stored.fields) {
    // No list means all fields, while an empty list means none. A desired key the record lacks is
    // passed over silently.
    if (desiredKeys && std::find(desiredKeys->begin(), desiredKeys->end(), key) == desiredKeys->end()) continue;
    record.setStoredField(key, value);
  }
  // The caller's own name is replaced by the default owner, which is what creatorIsCaller tests
  // for. Fields are put in with setStoredField, so the record goes out with no changed keys.
  record.setSystemFields(stored.changeTag, stored.created, stored.changed,
                         stored.owner == caller ? std::string(kDefaultOwner) : stored.owner);
  return record;
}

// Saving such a record could put the shortened text in place of the whole one in the store, so it
// is refused; the message names the first key affected.
CloudStatus checkNotShortened(const CloudRecord& record) {
  if (record.shortenedKeys().empty()) return {};
  return CloudError(CloudErrorCode::InvalidArguments,
                    "the record holds texts a listing cut short (" + *record.shortenedKeys().begin() +
                        "); fetch it whole before saving it");
}

void shortenTexts(CloudRecord& record, int characters) {
  // The cuts are collected first and applied after the loop, so the fields do not change while
  // they are walked.
  std::vector<std::pair<std::string, std::string>> cut;
  for (const auto& [key, value] : record.fields()) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) continue;
    // The byte where code point `characters` starts: texts are valid UTF-8.
    int seen = 0;
    // Continuation bytes are passed over, so a cut never falls inside a character. With the limit
    // 2, two three-byte characters and an x stop the loop at byte 6 of 7 and the x is cut off;
    // without the x the loop reaches the end and the text stays unmarked.
    size_t end = 0;
    for (; end < text->size(); ++end) {
      if ((static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) continue;
      if (seen++ == characters) break;
    }
    if (end < text->size()) cut.emplace_back(key, text->substr(0, end));
  }
  for (auto& [key, text] : cut) {
    record.setStoredField(key, std::move(text));
    // The mark is what checkNotShortened looks for later.
    record.markShortened(key);
  }
}

}  // namespace zanvo
