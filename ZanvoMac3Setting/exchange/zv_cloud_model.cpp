/*
 * Lists the shared records of one kind page by page, searches and selects among them, and
 * downloads the selected one. A tab change starts a query under a new generation number, and pages
 * with an older number are dropped. The first page fills the list and selects its first record,
 * while later pages append. Changes are told to the view as bit flags, after the fields they
 * concern are set. A download writes its file on the store's thread, then returns to the main
 * queue, where a shared alive flag decides whether the model may still be touched.
 */
#include "ZanvoMac3Setting/exchange/zv_cloud_model.h"

#include <algorithm>
#include <utility>

#include <QString>

#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "cloud/cloud_rules.h"

namespace zanvo::setting {
namespace {

namespace text = exchange_texts;
namespace field = zv_fields;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const char* s) { return QString::fromUtf8(s); }

// Compares bytes, so case counts. An empty needle is found everywhere; callers search only with
// text in the field.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

// A negative count means the record has none and gives no hint, while 0 is shown as a real count.
// 1200 gives 表大小 1200 行.
std::string ZvCloudModel::lineHint(int64_t rowCount) {
  if (rowCount < 0) return {};
  return std::string(text::kRowsPrefix) + std::to_string(rowCount) + text::kRowsSuffix;
}

ZvCloudModel::ZvCloudModel(ExchangeServices services, SheetRef::Resolve sheet)
    : services_(std::move(services)),
      sheet_(std::make_shared<SheetRef>(services_.queue, std::move(sheet))),
      cloud_(services_.database, services_.queue),
      alive_(std::make_shared<bool>(true)),
      maxAssetBytes_(kDefaultMaxAssetBytes) {
  if (services_.accountInfo) {
    // The answer is posted to the main queue before it touches the model, and the alive flag is
    // tested there, as the model may be destroyed between the two.
    services_.accountInfo([queue = &services_.queue, alive = alive_, this](CloudResult<CloudAccountInfo> answer) {
      auto held = std::make_shared<CloudResult<CloudAccountInfo>>(std::move(answer));
      queue->post([alive, held, this] {
        // A failed answer leaves the account unknown and the default size limit in force.
        if (!*alive || !*held) return;
        services_.moderator.learn(held->value());
        accountKnown_ = true;
        // Zero or less is no limit to go by, so the default stays.
        if (held->value().maxAssetBytes > 0) maxAssetBytes_ = held->value().maxAssetBytes;
      });
    });
  }
  setCurrentTab(tabName(CodeTableType::main));
}

// Queued closures hold the same flag; clearing it turns them away before they use the dead model.
ZvCloudModel::~ZvCloudModel() { *alive_ = false; }

void ZvCloudModel::changed(unsigned changes) {
  if (onChange_ && changes) onChange_(changes);
}

QWidget* ZvCloudModel::alertParent() const { return alertParent_ ? alertParent_() : nullptr; }

// Picking the tab already shown lists it afresh. An unknown name keeps the former kind, though the
// placeholder still takes the name given. The search is emptied before the query, so the new list
// arrives unfiltered.
void ZvCloudModel::setCurrentTab(std::string_view tab) {
  if (auto type = codeTableTypeFromTabName(tab)) codeTableType_ = *type;
  placeholder_ = std::string(text::kSearchPrefix) + std::string(tab) + text::kSearchScope;
  searchText_.clear();
  changed(kSearch);
  queryRecords();
}

// Starting to load empties the rows and details first and reports last, so a listener never reads
// rows of the former list.
void ZvCloudModel::setLoading(bool loading) {
  loading_ = loading;
  unsigned changes = kLoading;
  if (loading) {
    currentRecord_.reset();
    showCurrentRecord();
    records_.clear();
    searchResults_.clear();
    changes |= kRows | kDetails;
  }
  changed(changes);
}

void ZvCloudModel::queryRecords() {
  listProblem_.reset();
  setLoading(true);
  cursor_.reset();
  loadingMore_ = false;
  // Off just until the first page is in: the search text itself is kept, and queryFinished filters
  // the new list by it.
  searching_ = false;
  received_ = 0;
  // Raising the number first makes pages still on their way for the former list stale.
  queryPage(++queryGeneration_, std::nullopt);
}

void ZvCloudModel::loadMore() {
  // One page at a time, and none while the first is loading, after the last page or once
  // kQueryLimit is reached. Callers may therefore call this freely.
  if (loading_ || loadingMore_ || !cursor_ || received_ >= kQueryLimit) return;
  loadingMore_ = true;
  queryPage(queryGeneration_, cursor_);
  changed(kLoading);
}

void ZvCloudModel::queryPage(uint64_t generation, std::optional<std::string> cursor) {
  CloudQuery query;
  query.recordType = std::string(rawValue(codeTableType_));
  query.sortKey = std::string(field::kDownloadTimes);
  query.ascending = false;
  // The last page asks only for what is left up to kQueryLimit. It is above zero, since received_
  // is 0 for a first page and loadMore stops at the limit.
  query.limit = std::min(kPageRows, kQueryLimit - received_);
  // Just the fields the list and details need; the shared file is not among them and is fetched by
  // the download.
  query.desiredKeys = std::vector<std::string>{field::kDescription, field::kName, field::kDownloadTimes,
                                               field::kUploadUserName, field::kRowCount};
  // Long texts may arrive cut, which marks the record as shortened; openCurrentRecord fetches them
  // whole once it is selected.
  query.shortTexts = true;
  query.cursor = std::move(cursor);
  cloud_.query(std::move(query), [this, generation](CloudResult<CloudQueryPage> page) {
    pageArrived(std::move(page), generation);
  });
}

void ZvCloudModel::pageArrived(CloudResult<CloudQueryPage> page, uint64_t generation) {
  // The list of a kind the user has left meanwhile.
  if (generation != queryGeneration_) return;
  // Still loading means this is the first page, because loadMore does nothing during that time.
  const bool first = loading_;
  loadingMore_ = false;
  if (!page) {
    // Without a cursor loadMore stays idle, so a failed page is not asked for again until the list
    // is queried anew.
    cursor_.reset();
    if (first) {
      queryFinished(page.error());
    } else {
      // The rows listed stay; the status line offers to list again.
      listProblem_ = page.error();
      changed(kLoading);
    }
    return;
  }
  const bool moderator = services_.moderator.isSet();
  Records added;
  for (const CloudRecord& record : page->records) {
    if (auto model = ZvRecord::make(record, moderator)) added.push_back(std::move(model));
  }
  // Counts what the store sent, including records that could not be made into rows. Of 50 records
  // with 2 rejected, 48 are listed but 50 count towards the limit.
  received_ += static_cast<int>(page->records.size());
  // Every page holds a record at least; one without any ends the list too.
  if (page->cursor && !page->records.empty() && received_ < kQueryLimit) {
    cursor_ = std::move(page->cursor);
  } else {
    cursor_.reset();
  }
  if (first) {
    records_ = std::move(added);
    queryFinished(std::nullopt);
  } else {
    unsigned changes = kMoreRows | kLoading;
    for (auto& record : added) {
      // The search results take their share of the pointer before the next line moves it away.
      if (searching_ && matches(*record)) searchResults_.push_back(record);
      records_.push_back(std::move(record));
    }
    changed(changes);
  }
  // A search looks through every record, listed or not yet.
  if (searching_) loadMore();
}

void ZvCloudModel::queryFinished(std::optional<CloudError> problem) {
  listProblem_ = std::move(problem);
  loading_ = false;
  // The search in the field goes on through the new list.
  filterRecords();
  unsigned changes = kRows | kLoading;
  // After a failed query the list is empty, so nothing is selected and only the rows and the
  // loading state are reported.
  if (std::shared_ptr<ZvRecord> first = recordAt(0)) {
    currentRecord_ = std::move(first);
    showCurrentRecord();
    changes |= kDetails | kSelectFirst;
  }
  changed(changes);
  openCurrentRecord();
}

void ZvCloudModel::filterRecords() {
  searchResults_.clear();
  searching_ = !searchText_.empty();
  if (!searching_) return;
  for (const auto& record : records_) {
    if (matches(*record)) searchResults_.push_back(record);
  }
}

void ZvCloudModel::openCurrentRecord() {
  // The callback keeps its own hold on the record, so the selection may move on during the fetch.
  // The record is completed either way, but the details are redrawn only if it is still current.
  const std::shared_ptr<ZvRecord> record = currentRecord_;
  if (!record || !record->shortened) return;
  cloud_.fetchFields(record->recordId,
                     {field::kDescription, field::kName, field::kDownloadTimes, field::kUploadUserName,
                      field::kRowCount},
                     [this, record](CloudResult<CloudRecord> fetched) {
                       // Left cut (with its mark) when the store could not
                       // give it: the download says why, if it fails too.
                       if (!fetched || !record->shortened) return;
                       // Whether the record is the user's own was settled when it was listed;
                       // refresh must not change it, as the edit button depends on it.
                       const bool wasMine = record->isMyRecord;
                       record->refresh(*fetched);
                       record->isMyRecord = wasMine;
                       if (record == currentRecord_) {
                         showCurrentRecord();
                         changed(kDetails);
                       }
                     });
}

// Derives the whole details pane from currentRecord_, so it has to follow each change of that
// pointer. Without a record the texts become empty and both buttons go off.
void ZvCloudModel::showCurrentRecord() {
  const ZvRecord* r = currentRecord_.get();
  codeTableName_ = r ? r->name : "";
  description_ = r ? r->des : "";
  if (r && r->shortened) description_ += kCutMark;
  uploaderName_ = r ? r->nickName : "";
  codeTableLineHint_ = r ? lineHint(r->rowCount) : "";
  canDownload_ = r != nullptr;
  canEdit_ = r && r->isMyRecord;
}

int ZvCloudModel::rowCount() const {
  return static_cast<int>(searchText_.empty() ? records_.size() : searchResults_.size());
}

// Rows count within the filtered list while a search is set. A row outside it, such as -1 for no
// selection, gives null.
std::shared_ptr<ZvRecord> ZvCloudModel::recordAt(int row) const {
  const Records& list = searchText_.empty() ? records_ : searchResults_;
  if (row < 0 || row >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(row)];
}

// A row that does not exist leaves the current record as it is; emptying the selection goes
// through selectionCleared.
void ZvCloudModel::selectionChanged(int row) {
  std::shared_ptr<ZvRecord> record = recordAt(row);
  if (!record) return;
  currentRecord_ = std::move(record);
  showCurrentRecord();
  changed(kDetails);
  openCurrentRecord();
}

void ZvCloudModel::selectionCleared() {
  if (!currentRecord_) return;
  currentRecord_.reset();
  showCurrentRecord();
  changed(kDetails);
}

// Looks in name, description and uploader. Of a description still cut, just the part that has
// arrived is searched.
bool ZvCloudModel::matches(const ZvRecord& record) const {
  return contains(record.name, searchText_) || contains(record.des, searchText_) ||
         contains(record.nickName, searchText_);
}

void ZvCloudModel::updateFilter(const std::string& searchText) {
  searchText_ = searchText;
  filterRecords();
  unsigned changes = kRows;
  // A record the search hid is no longer selected: 下载 would take it.
  if (searching_ && currentRecord_ &&
      std::find(searchResults_.begin(), searchResults_.end(), currentRecord_) == searchResults_.end()) {
    currentRecord_.reset();
    showCurrentRecord();
    changes |= kDetails;
  }
  changed(changes);
  // The search goes on through the pages not listed yet.
  if (searching_) loadMore();
}

void ZvCloudModel::downloadTap() {
  // Kept and paired with the target now, so a later change of tab or selection does not alter what
  // is fetched or where it is written.
  const std::shared_ptr<ZvRecord> record = currentRecord_;
  if (!record) return;
  const DownloadTarget target = downloadTarget(services_.config, codeTableType_, *record);
  sheet_->present();
  sheet_->progress().setText(text::kDownloading);
  sheet_->showFraction(0);
  record->download(
      services_.database, [sheet = sheet_](double fraction) { sheet->showFraction(fraction); },
      // On the store's thread: the file is written there, the rest on the
      // main queue.
      [queue = &services_.queue, alive = alive_, sheet = sheet_, target, this](const ZvRecord::Download& download) {
        Downloaded result;
        result.outcome = download.outcome;
        result.error = download.error;
        if (download.outcome == ZvRecord::Download::Outcome::file) {
          // Stays empty when the file was saved. The two flags tell a full disk and an unusable
          // file from other failures.
          result.writeError = saveDownloadedTable(target, download.path, &result.diskFull, &result.unusable);
        }
        queue->post([alive, sheet, target, result, this] {
          // The sheet closes even if the pane has gone meanwhile, or it would stay open with
          // nobody to dismiss it; only the alert after it needs the model.
          sheet->dismiss();
          if (*alive) downloadFinished(result, target);
        });
      });
}

void ZvCloudModel::downloadFinished(const Downloaded& result, const DownloadTarget& target) {
  using Outcome = ZvRecord::Download::Outcome;
  switch (result.outcome) {
    case Outcome::failed:
      showDownloadFailure(result.error.code == CloudErrorCode::NotFound
                              ? std::string(text::kNotFound)
                              : std::string(text::kFetchFailed) + cloudProblemText(result.error).toStdString());
      return;
    case Outcome::noData:
      showDownloadFailure(text::kNoData);
      return;
    case Outcome::file:
      if (!result.writeError.empty()) {
        // A full disk has a wording of its own and is tested first. The text for an unusable file
        // is shown as it stands, and other errors get the prefix for a failed write.
        showDownloadFailure(result.diskFull   ? cloudProblemText(CloudError(CloudErrorCode::DiskFull, "")).toStdString()
                            : result.unusable ? result.writeError
                                              : std::string(text::kWriteFailed) + result.writeError);
        return;
      }
      offerImport(target);
      return;
  }
}

void ZvCloudModel::showDownloadFailure(const std::string& why) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(text::kDownloadFailed);
  alert.informative = q(why);
  alert.buttons = {q(text::kOk)};
  // With a single button there is no choice to handle, so no callback is given.
  services_.dialogs.beginSheet(alertParent(), alert, {});
}

void ZvCloudModel::offerImport(const DownloadTarget& target) {
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  alert.message = q(text::kImportTitle);
  alert.informative = q(std::string(text::kImportPrefix) + std::string(tabName(target.type)) + text::kImportMiddle +
                        target.base + text::kImportSuffix);
  // The order fixes the answers: 0 is OK and 1 is cancel, which the callback below relies on.
  alert.buttons = {q(text::kOk), q(text::kCancel)};
  services_.dialogs.beginSheet(alertParent(), alert, [alive = alive_, target, this](const AlertAnswer& answer) {
    // The sheet can outlast the pane, so the flag is tested before the services are used. What is
    // imported is the target of this download, whatever is selected by then.
    if (answer.button != 0 || !*alive) return;
    importDownloadedTable(services_, target.type, target.base, sheet_->sheet(), alertParent());
  });
}

}  // namespace zanvo::setting
