// CloudDatabase: a database of cloud records, either the caller's private
// one or the public one that every account shares. Two back ends implement
// it: the embedded store (LocalCloudDatabase) and the client of the
// zanvo-cloudd server (HttpCloudDatabase); CloudContainer picks one.
//
// Every operation is asynchronous: it returns at once and later calls its
// callbacks on one of the store's own threads, never on the caller's and
// never before it returned. The progress callback of an operation (optional)
// runs on the same thread as its completion and before it, with fractions
// that rise from 0 to 1. Completions of different operations come in any
// order. A callback that touches a user interface hands its work to that
// interface's thread itself; a callback may start further operations but
// must not wait for them (it would hold one of the threads they need).
//
// Operations:
//   save    writes one record. Policies:
//             IfUnchanged  the save wins only when the record is new (the
//                          caller's copy has no change tag) or the stored
//                          change tag equals the caller's; otherwise it fails
//                          with ServerRecordChanged, which carries the stored
//                          copy. Only the changed keys are written.
//             ChangedKeys  writes the changed keys over whatever is stored.
//             AllKeys      the stored fields become exactly the caller's.
//           Assets are read from their files during the save; the files must
//           stay in place until the completion. The completion gets the
//           caller's record with the new system fields, the asset ids and
//           sizes, and no changed keys.
//   fetch   one record by name with all its fields; its assets are local
//           files checked against their ids.
//   fetchFields  one record by name with only the given keys, whole; its
//           assets by id and size, with no local file (nothing is
//           downloaded): what opening a listed record costs.
//   query   records of one type, optionally sorted by one key, one page at a
//           time (see CloudQuery).
//   remove  deletes one record; NotFound when there is none.
//
// Rules (both back ends, see cloud_rules.h): a private record is its
// creator's alone, and asking for another's answers NotFound. A public
// record is read by every account and changed or deleted only by its
// creator or a moderator, except that anyone may set its DownloadTimes to
// the stored value or one more (the server takes a save of DownloadTimes
// alone as one download by its caller, whatever the value: countsADownload).
//
// Thread-safety: every member may be called from any thread at any time.
// Destroying the database waits for the operations already handed to it;
// do not destroy it from one of its own callbacks.
#ifndef ZANVO_CLOUD_CLOUD_DATABASE_H_
#define ZANVO_CLOUD_CLOUD_DATABASE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/cloud_error.h"
#include "cloud/cloud_record.h"

namespace zanvo {

enum class CloudScope { Private, Public };

enum class SavePolicy { IfUnchanged, ChangedKeys, AllKeys };

// Sort keys that name system fields rather than fields.
inline constexpr std::string_view kSortByCreated = "___createTime";
inline constexpr std::string_view kSortByChanged = "___modTime";

inline constexpr int kDefaultQueryLimit = 200;
inline constexpr int kMaxQueryLimit = 10000;
// Texts sort by this many first characters (code points): the server keeps
// them beside each record, so that sorting never reads a large one whole.
inline constexpr int kSortTextCharacters = 128;
// A listing for short texts cuts longer texts to this many characters (code
// points): what the server keeps beside each record, so that such a listing
// never reads a record whole.
inline constexpr int kShortTextCharacters = 128;

// The records of one type (the predicate is always true).
//   sortKey      a field key or one of the two system keys above; records
//                without the key come first when ascending. Values order by
//                kind (absent, integer, text, asset), then by value (texts by
//                the UTF-8 bytes of their first kSortTextCharacters
//                characters), then by record name. Without a sort key
//                records come by name.
//   limit        1 to kMaxQueryLimit records per page.
//   desiredKeys  when set, the records hold only these fields.
//   shortTexts   texts longer than kShortTextCharacters come as their first
//                kShortTextCharacters characters, and the record names their
//                keys in shortenedKeys(): a list costs what it shows, and a
//                record is fetched (fetchFields) when it is opened.
//   cursor       continues the query that gave it (same type and sort).
struct CloudQuery {
  std::string recordType;
  std::optional<std::string> sortKey;
  bool ascending = true;
  int limit = kDefaultQueryLimit;
  std::optional<std::vector<std::string>> desiredKeys;
  bool shortTexts = false;
  std::optional<std::string> cursor;
};

// What the store says of the caller's account.
struct CloudAccountInfo {
  std::string userRecordName;  // "_" + 32 lower-case hex digits
  std::vector<std::string> moderatorIds;
  int64_t maxAssetBytes = 0;
};

struct CloudQueryPage {
  std::vector<CloudRecord> records;
  std::optional<std::string> cursor;  // set when more records follow
};

class CloudDatabase {
 public:
  using Progress = std::function<void(double fraction)>;
  using RecordDone = std::function<void(CloudResult<CloudRecord>)>;
  using QueryDone = std::function<void(CloudResult<CloudQueryPage>)>;
  using Done = std::function<void(CloudStatus)>;

  virtual ~CloudDatabase() = default;

  virtual CloudScope scope() const = 0;

  virtual void save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) = 0;
  virtual void fetch(std::string recordName, Progress progress, RecordDone done) = 0;
  virtual void fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) = 0;
  virtual void query(CloudQuery query, QueryDone done) = 0;
  virtual void remove(std::string recordName, Done done) = 0;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_DATABASE_H_
