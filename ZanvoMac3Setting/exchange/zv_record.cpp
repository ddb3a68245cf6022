/*
 * Turns store records into the objects the exchange pane lists, and downloads the shared files
 * behind them. make() turns away records lacking a required field, fills a new object through
 * refresh(), then sets the ownership flag, which refresh() leaves alone. download() fetches the
 * record again, reports its file to the caller and only then sends back the raised counter.
 * Moderator status enters as an argument of make(), so a change in it affects only objects made
 * later.
 */
#include "ZanvoMac3Setting/exchange/zv_record.h"

#include <algorithm>
#include <utility>

namespace zanvo::setting {
namespace {

ZvRecord::Clock::time_point changeDateOf(const CloudRecord& record, ZvRecord::Clock::time_point now) {
  const std::optional<int64_t> millis = record.changed() ? record.changed() : record.created();
  if (!millis) return now;
  return ZvRecord::Clock::time_point(std::chrono::duration_cast<ZvRecord::Clock::duration>(
      std::chrono::milliseconds(*millis)));
}

}  // namespace

void ModeratorFlag::learn(const CloudAccountInfo& account) {
  const auto& ids = account.moderatorIds;
  if (std::find(ids.begin(), ids.end(), account.userRecordName) != ids.end()) set_.store(true);
}

ModeratorFlag& ModeratorFlag::process() {
  static ModeratorFlag flag;
  return flag;
}

std::shared_ptr<ZvRecord> ZvRecord::make(const CloudRecord& record, bool isModerator, Clock::time_point now) {
  // Checked before refresh(), which skips missing fields and would leave defaults in their place.
  // Empty texts and a counter of 0 pass.
  if (!record.getString(zv_fields::kDescription) || !record.getString(zv_fields::kName) ||
      !record.getString(zv_fields::kUploadUserName) || !record.getInteger(zv_fields::kDownloadTimes)) {
    return nullptr;
  }
  auto model = std::make_shared<ZvRecord>();
  model->refresh(record, now);
  model->isDeleted = false;
  model->isMyRecord = isModerator || record.creatorIsCaller();
  return model;
}

void ZvRecord::refresh(const CloudRecord& record, Clock::time_point now) {
  if (auto s = record.getString(zv_fields::kDescription)) des = *s;
  if (auto s = record.getString(zv_fields::kName)) name = *s;
  if (auto i = record.getInteger(zv_fields::kDownloadTimes)) downLoadNumber = *i;
  if (auto s = record.getString(zv_fields::kUploadUserName)) nickName = *s;
  // Unlike the fields above, a missing count overwrites the old value with -1.
  rowCount = record.getInteger(zv_fields::kRowCount).value_or(-1);
  recordId = record.recordName();
  changeDate = changeDateOf(record, now);
  shortened = !record.shortenedKeys().empty();
}

void ZvRecord::download(CloudDatabase& database, CloudDatabase::Progress progress, DownloadDone done) const {
  // `database` is captured by reference and must outlive the fetch. The counter is copied, so this
  // object may go meanwhile.
  database.fetch(
      recordId, std::move(progress),
      [&database, listed = downLoadNumber, done = std::move(done)](CloudResult<CloudRecord> fetched) {
        Download result;
        if (!fetched) {
          result.error = fetched.error();
          if (done) done(result);
          return;
        }
        CloudRecord& record = fetched.value();
        const CloudAsset* asset = record.getAsset(zv_fields::kData);
        if (!asset || asset->path.empty()) {
          result.outcome = Download::Outcome::noData;
          if (done) done(result);
          return;
        }
        result.outcome = Download::Outcome::file;
        result.path = asset->path;
        // Must come before the save, which moves the record away.
        if (done) done(result);
        // Only the counter goes back: the store lets anyone raise it by one.
        record.clearChangedKeys();
        record.set(zv_fields::kDownloadTimes, listed + 1);
        // The result is ignored: the caller already has its file, whether or not the counter was
        // raised.
        database.save(std::move(record), SavePolicy::ChangedKeys, {}, [](CloudResult<CloudRecord>) {});
      });
}

}  // namespace zanvo::setting
