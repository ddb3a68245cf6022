// The rules of the cloud record store, one module for both back ends: what a
// well-formed record is, who may read, change and delete which record, and
// what a save does to the stored record under each policy. The embedded
// store and the server call these before they write; the server's database
// enforces the same rules again in SQL (server/pg_schema.cpp).
//
// Thread-safety: pure functions over values.
#ifndef ZANVO_CLOUD_CLOUD_RULES_H_
#define ZANVO_CLOUD_CLOUD_RULES_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_database.h"
#include "cloud/cloud_error.h"
#include "cloud/cloud_record.h"

namespace zanvo {

// The two moderators of the public exchange unless the server says otherwise.
inline const std::vector<std::string> kDefaultModeratorIds = {
    "_5d0c9b3a7f1e6d2c8b4a0f9e3d7c1b5a", "_a3f60b1c94e2d75a08c3b6f19d4e2a70"};
// Words that a new public record may not hold in Name, Description or
// UploadUserName.
inline const std::vector<std::string> kDefaultForbiddenWords = {"备份", "自用"};
inline constexpr int64_t kDefaultMaxAssetBytes = int64_t{64} << 20;
// Fields of one record, as encoded JSON, at most this many bytes.
inline constexpr int64_t kMaxRecordBytes = 1 << 20;

// The counters that rank public records.
inline constexpr std::string_view kDownloadTimesKey = "DownloadTimes";
inline constexpr std::string_view kVoteUpTimesKey = "VoteUpTimes";
inline constexpr std::string_view kVoteDownTimesKey = "VoteDownTimes";
// A public record's fields, as encoded JSON, at most this many bytes by
// default where every account shares the public database: each listing of
// the exchange reads every record it lists. A few thousand characters of
// description.
inline constexpr int64_t kMaxPublicRecordBytes = 16 << 10;
inline constexpr const char* kPublicRecordTooLarge =
    "a public record's fields are larger than the server takes (16 KiB unless its administrator set otherwise)";

struct CloudRules {
  std::vector<std::string> moderatorIds = kDefaultModeratorIds;
  std::vector<std::string> forbiddenWords = kDefaultForbiddenWords;
  int64_t maxAssetBytes = kDefaultMaxAssetBytes;
  // Every account shares the public database (the server; the embedded
  // store serves one person and keeps the counters it is sent). Then a
  // public record's fields hold at most maxPublicRecordBytes (a save that
  // changes only its counters aside), and its counters are the store's
  // counts, whoever saves: a new record's are 0, and a save keeps the
  // stored ones, except that a save counting a download (countsADownload)
  // or sending DownloadTimes as the stored value plus one adds one to the
  // stored count (the server counts one per account).
  bool sharedPublic = false;
  int64_t maxPublicRecordBytes = kMaxPublicRecordBytes;

  bool isModerator(std::string_view userRecordName) const;
};

// Names and values. Each answers InvalidArguments with the reason.
//   record type, field key  a letter, then letters, digits or "_"; 1-255 bytes
//   record name             1-255 bytes of UTF-8 without control characters
//   zone                    "_defaultZone"
//   user record name        "_" + 32 lower-case hex digits
//   asset id                64 lower-case hex digits
//   text value              UTF-8 without control characters other than tab,
//                           line feed and carriage return
CloudStatus checkRecordType(std::string_view type);
CloudStatus checkFieldKey(std::string_view key);
CloudStatus checkRecordName(std::string_view name);
CloudStatus checkZone(std::string_view zone);
CloudStatus checkTextValue(std::string_view key, std::string_view text);
bool isUserRecordName(std::string_view name);
bool isAssetId(std::string_view id);
// Every key and value of `fields`, and their encoded size (LimitExceeded).
CloudStatus checkFields(const CloudFields& fields);

// What the store holds of one record.
struct StoredRecord {
  std::string recordType;
  std::string owner;  // user record name of the creator
  CloudFields fields;  // assets by id and size
  std::string changeTag;
  int64_t created = 0;
  int64_t changed = 0;
};

// One save as the store receives it: for IfUnchanged and ChangedKeys,
// `fields` holds the values of the changed keys that are set, and a changed
// key missing from `fields` is removed; for AllKeys, `fields` is the whole
// record.
struct SaveInput {
  std::string recordType;
  std::string recordName;
  std::string changeTag;  // empty for a record the caller never saw stored
  CloudFields fields;
  std::set<std::string, std::less<>> changedKeys;
  SavePolicy policy = SavePolicy::IfUnchanged;
};

// Whether `input` counts a download: an IfUnchanged or ChangedKeys save
// that names DownloadTimes alone, with an integer. Clients send the count
// they listed plus one, and others may have counted since they listed, so
// the number is not what counts: the save is one download by its caller.
bool countsADownload(const SaveInput& input);

// The fields to store after `input` from `caller` over `stored` (none for a
// new record), or why not. ServerRecordChanged leaves serverRecord empty:
// the store fills it in. Private `stored` records are the caller's own (the
// store looks them up by owner).
CloudResult<CloudFields> planSave(const CloudRules& rules, CloudScope scope, std::string_view caller,
                                  const StoredRecord* stored, const SaveInput& input);

// Whether `planned` (what planSave gave) leaves `stored` as it is: then a
// store writes nothing and answers with the stored change tag and times, so
// that a save repeated, or anyone's save of a public record as it stands,
// moves no record in a listing and fails no owner's next save.
bool changesNothing(const StoredRecord& stored, const CloudFields& planned);

// Whether `caller` may delete `stored`.
CloudStatus checkDelete(const CloudRules& rules, CloudScope scope, std::string_view caller,
                        const StoredRecord& stored);

// Whether `caller` may read a record owned by `owner`.
bool mayRead(CloudScope scope, std::string_view caller, std::string_view owner);

// The asset ids that `fields` refers to.
std::set<std::string> assetIds(const CloudFields& fields);

// The record as `caller` sees it: system fields, creator "__defaultOwner__"
// for the caller's own, and only `desiredKeys` when given.
CloudRecord recordForCaller(const std::string& recordName, const StoredRecord& stored, std::string_view caller,
                            const std::optional<std::vector<std::string>>& desiredKeys = std::nullopt);

// Cuts every text of `record` longer than `characters` code points to its
// first `characters` and marks its key shortened (a listing's short texts).
void shortenTexts(CloudRecord& record, int characters);
// InvalidArguments for a record that holds such cut texts: saving it would
// store them cut.
CloudStatus checkNotShortened(const CloudRecord& record);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_RULES_H_
