// ZvRecord: one shared table of the public exchange as the browser pane
// lists it and the upload sheet edits it (both hold the same object, so an
// edit shows in the list at once).
//
// A shared record in the public database: record type = the kind's raw value
// (code_table_type.h), a random UUID as its name, and the fields
//   Data            asset   the shared file
//   Name            text    its title
//   Description     text
//   UploadUserName  text    the uploader's nickname
//   RowCount        integer lines of the file (main, assist, extended only)
//   DownloadTimes   integer 0 at creation, one more per download
//   VoteUpTimes, VoteDownTimes  integers, 0 at creation, never changed
//
// isMyRecord says what the pane offers (editing, deleting); the store decides
// what may be changed (cloud_rules.h).
//
// Thread-safety: the fields belong to the main thread. download() may be
// called there and calls back on the store's threads; it copies what it
// needs of the object when called.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_RECORD_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_RECORD_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloud/cloud_database.h"

namespace zanvo::setting {

namespace zv_fields {
inline constexpr const char* kData = "Data";
inline constexpr const char* kName = "Name";
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kUploadUserName = "UploadUserName";
inline constexpr const char* kRowCount = "RowCount";
inline constexpr const char* kDownloadTimes = "DownloadTimes";
inline constexpr const char* kVoteUpTimes = "VoteUpTimes";
inline constexpr const char* kVoteDownTimes = "VoteDownTimes";
}  // namespace zv_fields

// Whether the signed-in user is one of the store's moderators. It starts
// false; the first answer that names the user among the moderators sets it
// for good. The program has one (process()); tests make their own.
class ModeratorFlag {
 public:
  bool isSet() const { return set_.load(); }
  // Sets the flag when `account` lists its own user among its moderators
  // (exact comparison); never clears it.
  void learn(const CloudAccountInfo& account);

  static ModeratorFlag& process();

 private:
  std::atomic<bool> set_{false};
};

class ZvRecord {
 public:
  using Clock = std::chrono::system_clock;

  // What a download found.
  struct Download {
    enum class Outcome {
      file,     // `path` is the shared file's local copy, valid during the call
      noData,   // the record has no file
      failed,   // the fetch failed or found no record; `error` says why
    };
    Outcome outcome = Outcome::failed;
    std::string path;
    CloudError error;
  };
  using DownloadDone = std::function<void(const Download&)>;

  // The model of a record fetched from the public database, or null when it
  // lacks Description, Name, UploadUserName (texts) or DownloadTimes (an
  // integer): records that the upload sheet did not make are not listed.
  //   rowCount    RowCount, -1 when absent
  //   changeDate  the change date, else the creation date, else `now`
  //   isMyRecord  `isModerator`, or the caller created it
  static std::shared_ptr<ZvRecord> make(const CloudRecord& record, bool isModerator,
                                        Clock::time_point now = Clock::now());

  virtual ~ZvRecord() = default;

  // Reads des, name, downLoadNumber, nickName, rowCount, recordId,
  // changeDate and shortened from `record` by the same rules; isMyRecord and
  // isDeleted stay. A field that is missing or of another type keeps its
  // value.
  virtual void refresh(const CloudRecord& record, Clock::time_point now = Clock::now());

  // Fetches the whole record from `database` (the public one), reporting the
  // fraction done to `progress` (may be empty), then calls `done` once, on
  // the store's thread. After a `file` outcome it saves DownloadTimes alone,
  // as downLoadNumber + 1 (the listed value, not the fetched one), and does
  // not wait for that save; downLoadNumber itself stays.
  virtual void download(CloudDatabase& database, CloudDatabase::Progress progress, DownloadDone done) const;

  std::string des;
  std::string name;
  int64_t downLoadNumber = 0;
  std::string nickName;
  std::string recordId;
  Clock::time_point changeDate;
  bool isMyRecord = false;
  int64_t rowCount = -1;
  bool isDeleted = false;
  // Some of the texts are a listing's short ones (CloudQuery::shortTexts):
  // opening the record fetches them whole.
  bool shortened = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_RECORD_H_
