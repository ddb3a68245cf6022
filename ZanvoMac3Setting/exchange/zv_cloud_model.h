// ZvCloudModel: the core of the exchange pane ("澜星云", ZvCloudControllerView)
// without widgets: the shared tables of one kind at a time, a search filter,
// the details of the selected record, and the download with its one-click
// import.
//
// Kinds: one tab per CodeTableType, by tab name; "主码表" at first. Choosing a
// tab sets the search placeholder to "搜索" + the tab name + what a search
// looks through (kSearchScope), clears the search text and queries.
//
// Query: the kind's records, most downloaded first, up to 9999, with
// Description, Name, DownloadTimes, UploadUserName and RowCount only, their
// texts cut short (CloudQuery::shortTexts), kPageRows at a time: a list
// costs what it shows, however many tables the exchange holds. The first
// page makes the list; while it comes `loading` is true and the list and
// details are empty; when it is in the first shown record is selected. The view
// asks for the next page (loadMore) as the user scrolls near the end; a
// search asks for every page, so that it finds what the user has not
// scrolled to. A first page that failed leaves the list empty, a later one
// keeps the rows listed; listProblem() says why (the view offers to try
// again). An answer to an older query (the tab changed meanwhile) is
// dropped. Records without the four texts and counter are not listed.
//
// Opening a record (selecting it, or the first one of a new list) fetches
// its texts whole when the list holds them cut (fetchFields: its file is
// not downloaded); until they come the description shows the short text
// and "…".
//
// Search: the records whose name, description (as far as listed or opened)
// or nickname contain the text (plain, case-sensitive). The table shows those while the search text is
// not empty, else every record. A new list (another query: 重试, after 分享…
// or 编辑…) is searched with the text as it is, and its first shown record
// is selected. Only a shown record can be selected: a search that hides the
// selected record, or a selection the user clears, leaves none selected
// (nothing to download).
//
// Details of the selected record: its name, uploader, description, the size
// line ("表大小 N 行", or "" without a row count), whether it may be
// downloaded (one is selected) and edited (isMyRecord).
//
// Moderators: at construction the model asks the store about the account;
// when its user is one of the store's moderators, ModeratorFlag is set, and
// records listed from then on count as the user's own.
//
// Download (downloadTap): under the progress sheet ("正在下载...") the
// selected record is fetched, its file written into the kind's folder as B
// (table_download.h), and the store's DownloadTimes raised. Then the sheet
// closes and the alert "一键导入" offers to put the file into effect; "好"
// runs importDownloadedTable. A fetch that fails or finds no record, a record
// without a file, or a file that cannot be written close the sheet too, and
// an alert says why; nothing is written then. The kind and the record are
// those of the moment the download started.
//
// Thread-safety: main thread only. Store answers reach the model through the
// main queue and only while it lives; a download's sheet closes even when
// the model has gone.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_MODEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/cloudui/main_queue_cloud.h"
#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "ZanvoMac3Setting/exchange/code_table_type.h"
#include "ZanvoMac3Setting/exchange/exchange_services.h"
#include "ZanvoMac3Setting/exchange/table_download.h"
#include "ZanvoMac3Setting/exchange/zv_record.h"

class QWidget;

namespace zanvo::setting {

class ZvCloudModel {
 public:
  static constexpr int kQueryLimit = 9999;
  // Rows a page of the list brings: a few screens.
  static constexpr int kPageRows = 50;
  // Shown after a description that is still the list's short text.
  static constexpr const char* kCutMark = "…";

  // What changed, for the view.
  enum Change : unsigned {
    kRows = 1,         // the rows of the table
    kDetails = 2,      // the selected record's texts and flags
    kSearch = 4,       // the search text or its placeholder
    kSelectFirst = 8,  // row 0 is to be selected and shown
    kLoading = 16,
    kMoreRows = 32,    // rows were added after the ones shown (the rest stay)
  };

  using Records = std::vector<std::shared_ptr<ZvRecord>>;

  // `sheet` finds the progress sheet (it may make it on first use).
  // Construction asks about the account and queries the first tab.
  ZvCloudModel(ExchangeServices services, SheetRef::Resolve sheet);
  ~ZvCloudModel();
  ZvCloudModel(const ZvCloudModel&) = delete;
  ZvCloudModel& operator=(const ZvCloudModel&) = delete;

  const ExchangeServices& services() const { return services_; }

  // Kinds.
  CodeTableType codeTableType() const { return codeTableType_; }
  std::string currentTab() const { return std::string(tabName(codeTableType_)); }
  // An unknown tab name keeps the kind, yet still clears the search and queries.
  void setCurrentTab(std::string_view tab);
  bool blockCloud() const { return !services_.accountUsable(); }

  // The list.
  void queryRecords();
  bool loading() const { return loading_; }
  // Why the last query failed; none after one that worked.
  const std::optional<CloudError>& listProblem() const { return listProblem_; }
  const Records& records() const { return records_; }
  const Records& searchResults() const { return searchResults_; }
  // Asks for the next page of the list, unless one is on its way, the list
  // is still loading or has every record.
  void loadMore();
  // Whether the store has more records for the list.
  bool hasMore() const { return cursor_.has_value(); }
  // Whether a further page is on its way.
  bool loadingMore() const { return loadingMore_; }
  // Rows of the table: searchResults while the search text is not empty.
  int rowCount() const;
  std::shared_ptr<ZvRecord> recordAt(int row) const;
  // The shown row `row` is selected; a row that is not shown changes nothing.
  void selectionChanged(int row);
  // No row is selected any more.
  void selectionCleared();

  // Search.
  const std::string& searchText() const { return searchText_; }
  const std::string& searchPlaceholder() const { return placeholder_; }
  // The search field's action.
  void updateFilter(const std::string& text);

  // Details.
  const std::shared_ptr<ZvRecord>& currentRecord() const { return currentRecord_; }
  const std::string& codeTableName() const { return codeTableName_; }
  const std::string& uploaderName() const { return uploaderName_; }
  const std::string& codeTableLineHint() const { return codeTableLineHint_; }
  const std::string& description() const { return description_; }
  bool canEdit() const { return canEdit_; }
  bool canDownload() const { return canDownload_; }

  // The account as the store described it (false until it answered).
  bool accountKnown() const { return accountKnown_; }
  int64_t maxAssetBytes() const { return maxAssetBytes_; }

  void downloadTap();

  // The size line of a row count.
  static std::string lineHint(int64_t rowCount);

  void setOnChange(std::function<void(unsigned changes)> onChange) { onChange_ = std::move(onChange); }
  // The window the alerts and sheets belong to (none: application-modal).
  void setAlertParent(std::function<QWidget*()> parent) { alertParent_ = std::move(parent); }

 private:
  // A download's result, as it reaches the main queue.
  struct Downloaded {
    ZvRecord::Download::Outcome outcome = ZvRecord::Download::Outcome::failed;
    CloudError error;
    std::string writeError;
    bool diskFull = false;  // the file found no room in the document folder
    bool unusable = false;  // a scheme the input method could not type with
  };

  void setLoading(bool loading);
  void showCurrentRecord();
  // Asks for the page after `cursor` (none: the first) of query `generation`.
  void queryPage(uint64_t generation, std::optional<std::string> cursor);
  void pageArrived(CloudResult<CloudQueryPage> page, uint64_t generation);
  void queryFinished(std::optional<CloudError> problem);
  // Fetches the current record's texts whole when the list cut them.
  void openCurrentRecord();
  bool matches(const ZvRecord& record) const;
  // searchResults from the records listed, for the search text.
  void filterRecords();
  void downloadFinished(const Downloaded& result, const DownloadTarget& target);
  void offerImport(const DownloadTarget& target);
  void showDownloadFailure(const std::string& why);
  void changed(unsigned changes);
  QWidget* alertParent() const;

  ExchangeServices services_;
  std::shared_ptr<SheetRef> sheet_;
  MainQueueCloud cloud_;
  // Cleared when the model goes; answers check it on the main queue.
  std::shared_ptr<bool> alive_;
  CodeTableType codeTableType_ = CodeTableType::main;
  Records records_;
  Records searchResults_;
  std::string searchText_;
  std::string placeholder_;
  std::string uploaderName_;
  std::string codeTableName_;
  std::string codeTableLineHint_;
  std::string description_;
  bool canEdit_ = false;
  bool canDownload_ = false;
  std::shared_ptr<ZvRecord> currentRecord_;
  bool loading_ = false;
  std::optional<CloudError> listProblem_;
  uint64_t queryGeneration_ = 0;
  // Where the list goes on; none once the store has no more.
  std::optional<std::string> cursor_;
  bool loadingMore_ = false;
  // The search text filtered this list: pages that come are filtered too.
  bool searching_ = false;
  // Records the store listed (some may not make rows).
  int received_ = 0;
  bool accountKnown_ = false;
  int64_t maxAssetBytes_;
  std::function<void(unsigned)> onChange_;
  std::function<QWidget*()> alertParent_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_MODEL_H_
