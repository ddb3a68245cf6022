/*
 * Builds a pane that lists shared records beside the details of the selected one, and turns what
 * the user does into calls on a model. Tab, search text and selection travel to the model through
 * widget signals; the model answers with a set of change flags, and modelChanged redraws just the
 * parts they name. Since writing to a widget could send the same change back to the model, signals
 * are blocked around such writes. Rows arrive in pages, asked for as the list nears its end.
 * Sharing and editing run in a separate sheet, which calls back to have the list read again.
 */
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/cloudui/cloud_cover.h"
#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"
#include "ZanvoMac3Setting/cloudui/viewport_height.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/exchange/fitted_placeholder.h"
#include "ZanvoMac3Setting/exchange/upload_controller.h"
#include "ZanvoMac3Setting/shell/cell_selection.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// A string_view need not end in a zero byte, so its length goes along with the pointer.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A row of the list: the record's name over its uploader, in the text's
// colours, or the selection's (followSelection).
QWidget* recordCell(const ZvRecord& record, QWidget* parent) {
  // Parented to the table at first; setCellWidget then takes the cell over, so callers never
  // delete it.
  auto* cell = new QWidget(parent);
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  auto* name = new QLabel(q(record.name), cell);
  name->setObjectName(QStringLiteral("name"));
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* uploader = new QLabel(q(record.nickName), cell);
  uploader->setObjectName(QStringLiteral("uploader"));
  setRestingRole(uploader, QPalette::PlaceholderText);
  layout->addWidget(name);
  layout->addWidget(uploader);
  return cell;
}

// The row's item under the cell: what a screen reader reads for the row.
QTableWidgetItem* recordItem(const ZvRecord& record) {
  auto* item = new QTableWidgetItem;
  item->setData(Qt::AccessibleTextRole, q(record.name) + QStringLiteral("，") + q(record.nickName));
  return item;
}

}  // namespace

// The two lambdas hold the container by reference, so it has to outlive every copy of the returned
// services. Usability is asked of the container at each call and not stored here, so the answer
// may change while a pane is open.
ExchangeServices exchangeServices(SettingContext& context) {
  cloudAccessOf(context).retryIfUnusable();
  CloudContainer& container = cloudContainerOf(context);
  return ExchangeServices{context.config,
                          context.dialogs,
                          context.queue,
                          container.publicDatabase(),
                          context.tables,
                          ModeratorFlag::process(),
                          [&container](ExchangeServices::AccountInfoDone done) {
                            container.fetchAccountInfo(std::move(done));
                          },
                          [&container] { return container.isUsable(); },
                          &tables::LittleCommon::onNewThread};
}

// The services are gathered before the base class or any member is built, so the retry in
// exchangeServices comes ahead of the whole pane.
ZvCloudControllerView::ZvCloudControllerView(SettingContext& context)
    : ZvCloudControllerView(context, exchangeServices(context)) {}

ZvCloudControllerView::ZvCloudControllerView(SettingContext& context, ExchangeServices services)
    : SettingUI(context),
      context_(context),
      services_(services),
      pbar_(context, this) {
  // The progress sheet belongs to the window, so a download or an import
  // may outlive the pane.
  auto findSheet = pbar_.resolver();

  switchBox_ = new QFrame(this);
  switchBox_->setObjectName(QStringLiteral("switchBox"));
  switchBox_->setFixedHeight(kSwitchHeight);
  auto* switchLayout = new QHBoxLayout(switchBox_);
  switchLayout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabBar(switchBox_);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  // The tabs must stand in the order of the enum's values, counted from 0, because modelChanged
  // uses the type itself as the tab index. Adding the first tab already emits currentChanged,
  // which is harmless only because the signal is connected further down, once the model exists.
  for (CodeTableType type : kCodeTableTypes) tabs_->addTab(q(tabName(type)));
  switchLayout->addStretch(1);
  switchLayout->addWidget(tabs_);
  switchLayout->addStretch(1);

  contentBox_ = new QGroupBox(QStringLiteral("澜星云"), this);
  auto* outer = new QVBoxLayout(contentBox_);
  // The box's controls sit on a plain panel: a screen reader names a
  // control of a group box without a name of its own by the box's title,
  // and an empty label or the search field would be read as "澜星云".
  auto* panel = new QWidget(contentBox_);
  panel->setObjectName(QStringLiteral("exchangePanel"));
  outer->addWidget(panel);
  auto* inPanel = new QVBoxLayout(panel);
  inPanel->setContentsMargins(0, 0, 0, 0);
  auto* content = new QHBoxLayout;
  inPanel->addLayout(content, 1);
  auto* listSide = new QVBoxLayout;
  searchField_ = new QLineEdit(panel);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setClearButtonEnabled(true);
  searchPlaceholder_ = new FittedPlaceholder(searchField_);
  tableView_ = new QTableWidget(0, 1, panel);
  tableView_->horizontalHeader()->hide();
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->hide();
  // Fixed rows keep their height whatever the cell holds. Of the 50 points the cell's margins take
  // 8 and its spacing 2, which leaves 40 for the two labels together.
  tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tableView_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  tableView_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setShowGrid(false);
  tableView_->setMinimumWidth(220);
  // Under both columns: a sentence has room there.
  statusLine_ = new CloudStatusLine(panel);
  listSide->addWidget(searchField_);
  listSide->addWidget(tableView_, 1);

  auto* detailSide = new QVBoxLayout;
  nameLabel_ = new QLabel(panel);
  nameLabel_->setObjectName(QStringLiteral("codeTableName"));
  QFont title = nameLabel_->font();
  title.setBold(true);
  // Scaled from the inherited font, so the title follows the system's size: 13 points become 16.9.
  title.setPointSizeF(title.pointSizeF() * 1.3);
  nameLabel_->setFont(title);
  nameLabel_->setWordWrap(true);
  nameLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  uploaderLabel_ = new QLabel(panel);
  uploaderLabel_->setObjectName(QStringLiteral("uploaderName"));
  uploaderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lineHintLabel_ = new QLabel(panel);
  lineHintLabel_->setObjectName(QStringLiteral("codeTableLineHint"));
  codeTableDes_ = new QTextEdit(panel);
  codeTableDes_->setObjectName(QStringLiteral("codeTableDes"));
  codeTableDes_->setReadOnly(true);
  codeTableDes_->setAccessibleName(QStringLiteral("描述"));
  downloadButton_ = new QPushButton(QStringLiteral("下载"), panel);
  downloadButton_->setObjectName(QStringLiteral("downloadButton"));
  uploadButton_ = new QPushButton(QStringLiteral("分享…"), panel);
  uploadButton_->setObjectName(QStringLiteral("uploadButton"));
  editButton_ = new QPushButton(QStringLiteral("编辑…"), panel);
  editButton_->setObjectName(QStringLiteral("editButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(uploadButton_);
  buttons->addStretch(1);
  buttons->addWidget(editButton_);
  buttons->addWidget(downloadButton_);
  detailSide->addWidget(nameLabel_);
  detailSide->addWidget(uploaderLabel_);
  detailSide->addWidget(lineHintLabel_);
  detailSide->addWidget(codeTableDes_, 1);
  detailSide->addLayout(buttons);

  // The stretch factors share the width 2 to 3 as far as the minimum widths allow: of 600 points
  // the list gets about 240 and the details about 360.
  content->addLayout(listSide, 2);
  content->addLayout(detailSide, 3);
  inPanel->addWidget(statusLine_);

  // The strip 10 points below the top, the content box 10 below it down to
  // the bottom, both across the full width.
  QVBoxLayout* pane = boxes();
  pane->setContentsMargins(0, kMargin, 0, 0);
  // takeAt hands the item over to the caller, hence the delete. It has to run before the two boxes
  // are added, or the last item would be one of them.
  delete pane->takeAt(pane->count() - 1);  // the stretch under the boxes
  pane->addWidget(switchBox_);
  pane->addWidget(contentBox_, 1);
  viewportHeight_ = new ViewportHeight(this, kScrollInset);

  // Made after the widgets, which its change callback writes to, and before the connections, whose
  // lambdas use model_ without a check.
  model_ = std::make_unique<ZvCloudModel>(services_, findSheet);
  model_->setAlertParent([this]() -> QWidget* { return this; });
  model_->setOnChange([this](unsigned changes) { modelChanged(changes); });

  // The model is told the tab's label, not its index, so the labels must stay the exact texts of
  // tabName.
  connect(tabs_, &QTabBar::currentChanged, this,
          [this](int index) { model_->setCurrentTab(tabs_->tabText(index).toStdString()); });
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_->updateFilter(text.toStdString()); });
  keepFollowingSelection(tableView_);
  // Both signals are needed: scrolling moves the value, while added rows or a resized pane can
  // change the range with the value left where it was.
  connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreNearTheEnd(); });
  connect(tableView_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreNearTheEnd(); });
  // With single selection of whole rows there is at most one range, and its top row is the
  // selected row. Selections made by reloadTable and modelChanged do not come through here, as
  // they block the table's signals.
  connect(tableView_, &QTableWidget::itemSelectionChanged, this, [this] {
    const QList<QTableWidgetSelectionRange> ranges = tableView_->selectedRanges();
    // The details and 下载 follow what the list shows selected.
    if (ranges.isEmpty()) {
      model_->selectionCleared();
    } else {
      model_->selectionChanged(ranges.first().topRow());
    }
  });
  connect(statusLine_, &CloudStatusLine::retryClicked, this, [this] { model_->queryRecords(); });
  connect(downloadButton_, &QPushButton::clicked, this, [this] { downloadTap(); });
  connect(uploadButton_, &QPushButton::clicked, this, [this] { uploadTap(); });
  connect(editButton_, &QPushButton::clicked, this, [this] { editTap(); });

  // Fills the widgets from the model's starting state, without waiting for a first report.
  // kMoreRows is not needed, since kRows loads the whole table.
  modelChanged(ZvCloudModel::kRows | ZvCloudModel::kDetails | ZvCloudModel::kSearch | ZvCloudModel::kLoading);
  blockBox_ = CloudCover::coverIfUnusable(context, this);
  // The model is asked only when the first check gave no cover, so the pane never gets two.
  if (!blockBox_ && model_->blockCloud()) blockBox_ = new CloudCover(QString::fromUtf8(CloudCover::kTitle), QString(), this);
}

ZvCloudControllerView::~ZvCloudControllerView() {
  // Kept until a job that uses it has ended.
  pbar_.releaseWhenIdle();
}

PbarController* ZvCloudControllerView::pbar() const { return pbar_.get(); }

void ZvCloudControllerView::showEvent(QShowEvent* event) {
  SettingUI::showEvent(event);
  // Runs at each showing, not just the first, so attach has to bear being called again.
  viewportHeight_->attach();
}

// Several flags may come in one call, and the order matters: rows are in place before the first is
// selected, and the check for a further page comes last, when the list has its new length.
void ZvCloudControllerView::modelChanged(unsigned changes) {
  if (changes & ZvCloudModel::kSearch) {
    // Without the block, setText would send the model's own text back to it through updateFilter.
    const QSignalBlocker block(searchField_);
    // What a search looks through where the field has room, else the kind.
    const QString kind = q(tabName(model_->codeTableType()));
    const QString search = QString::fromUtf8(exchange_texts::kSearchPrefix) + kind;
    searchPlaceholder_->setTexts(q(model_->searchPlaceholder()), search);
    // Read aloud as what they are, whatever part of the placeholder shows.
    searchField_->setAccessibleName(search);
    tableView_->setAccessibleName(kind);
    // Set only when it differs: setText moves the cursor to the end, which would disturb someone
    // typing in the middle of the text.
    if (searchField_->text() != q(model_->searchText())) searchField_->setText(q(model_->searchText()));
    const int index = static_cast<int>(model_->codeTableType());
    if (tabs_->currentIndex() != index) {
      // Keeps a tab change that came from the model from being reported to it as the user's
      // choice.
      const QSignalBlocker blockTabs(tabs_);
      tabs_->setCurrentIndex(index);
    }
  }
  // A full reload already includes the added rows, so kRows wins when both flags are set.
  if (changes & ZvCloudModel::kRows) reloadTable();
  else if (changes & ZvCloudModel::kMoreRows) appendRows();
  if (changes & ZvCloudModel::kSelectFirst && tableView_->rowCount() > 0) {
    // The model asked for this selection, so it is not reported back as a new one.
    const QSignalBlocker block(tableView_);
    tableView_->clearSelection();
    tableView_->selectRow(0);
    tableView_->scrollToTop();
    tableView_->viewport()->update();
  }
  if (changes & ZvCloudModel::kDetails) showDetails();
  if (changes & ZvCloudModel::kLoading) showStatus();
  // When the new rows still do not fill the list, the scroll bar stays at 0 with an unchanged
  // range and emits nothing. This call then asks for the next page.
  if (changes & (ZvCloudModel::kRows | ZvCloudModel::kMoreRows)) loadMoreNearTheEnd();
}

void ZvCloudControllerView::loadMoreNearTheEnd() {
  // Within a screen of the last row: the next page comes before the user
  // gets there (and at once when the rows do not fill the list).
  const QScrollBar* bar = tableView_->verticalScrollBar();
  // With a maximum of 90 and a page step of 10, this asks from value 80 on. A list too short to
  // scroll has 0 for both maximum and value, so it asks too. Every scroll step in that zone calls
  // loadMore again; holding back repeats is left to the model.
  if (bar->maximum() - bar->value() <= bar->pageStep()) model_->loadMore();
}

void ZvCloudControllerView::showStatus() {
  // Loading is tested first, so a problem from an earlier attempt does not show while a new one
  // runs.
  if (model_->loading() || model_->loadingMore()) {
    statusLine_->showLoading(QStringLiteral("正在读取列表……"));
  } else if (const auto& problem = model_->listProblem()) {
    statusLine_->showProblem(QStringLiteral("读取共享列表失败：") + cloudProblemText(*problem), worthRetrying(*problem));
  } else {
    statusLine_->clear();
  }
}

QLabel* ZvCloudControllerView::loadingLine() const { return statusLine_->text(); }

void ZvCloudControllerView::reloadTable() {
  // clearContents drops the selection; unblocked, that would reach the model as selectionCleared
  // and lose the current record in the middle of the rebuild. If that record is no longer among
  // the rows, the list ends with nothing selected while the details stay.
  const QSignalBlocker block(tableView_);
  tableView_->clearContents();
  tableView_->setRowCount(model_->rowCount());
  for (int row = 0; row < model_->rowCount(); ++row) {
    auto record = model_->recordAt(row);
    tableView_->setItem(row, 0, record ? recordItem(*record) : new QTableWidgetItem);
    // Also keeps a row without a record away from the comparison below, where it would equal an
    // empty current record and be selected.
    if (!record) continue;
    tableView_->setCellWidget(row, 0, recordCell(*record, tableView_));
    // The details keep showing the selected record: so does the list, when
    // the record is still in it (a search narrowed it).
    if (record == model_->currentRecord()) tableView_->selectRow(row);
  }
  // The cells are new and the table's signals are blocked, so their colours are matched to the
  // selection by hand.
  followSelection(tableView_);
}

void ZvCloudControllerView::appendRows() {
  const QSignalBlocker block(tableView_);
  // Taken before the row count grows, as it marks the first new row: going from 40 rows to 60
  // fills rows 40 to 59. Earlier rows are not touched, which keeps selection and scroll position
  // but relies on the model adding only at the end.
  const int from = tableView_->rowCount();
  tableView_->setRowCount(model_->rowCount());
  for (int row = from; row < model_->rowCount(); ++row) {
    auto record = model_->recordAt(row);
    tableView_->setItem(row, 0, record ? recordItem(*record) : new QTableWidgetItem);
    if (record) tableView_->setCellWidget(row, 0, recordCell(*record, tableView_));
  }
  followSelection(tableView_);
}

void ZvCloudControllerView::showDetails() {
  nameLabel_->setText(q(model_->codeTableName()));
  // Without an uploader the label is blank, so the prefix never stands alone.
  uploaderLabel_->setText(model_->uploaderName().empty() ? QString()
                                                          : QStringLiteral("上传者：") + q(model_->uploaderName()));
  lineHintLabel_->setText(q(model_->codeTableLineHint()));
  codeTableDes_->setPlainText(q(model_->description()));
  // Only these two buttons depend on the selected record. Sharing needs none, so its button is
  // left as it is.
  downloadButton_->setEnabled(model_->canDownload());
  editButton_->setEnabled(model_->canEdit());
}

void ZvCloudControllerView::downloadTap() { model_->downloadTap(); }

UploadController* ZvCloudControllerView::makeUploader() {
  if (!window()) return nullptr;
  // The sheet is given the window and not the pane, so it may still be there when the pane is
  // gone. That is why the callbacks below hold the pane through a QPointer.
  auto* sheet = new UploadController(context_, services_, window());
  sheet->model().setMaxAssetBytes(model_->maxAssetBytes());
  return sheet;
}

UploadController* ZvCloudControllerView::uploadTap() {
  UploadController* sheet = makeUploader();
  if (!sheet) return nullptr;
  sheet->model().setCodeTableType(model_->codeTableType());
  // Reads the list again through the pane's model. The QPointer turns null once the pane is
  // destroyed, and the callback then does nothing.
  sheet->model().setCallback([pane = QPointer<ZvCloudControllerView>(this)] {
    if (pane) pane->model().queryRecords();
  });
  sheet->present();
  return sheet;
}

UploadController* ZvCloudControllerView::editTap() {
  // Checked here as well as through the button's enabled state, because editTap is public and can
  // be called without a click.
  if (!model_->currentRecord()) return nullptr;
  UploadController* sheet = makeUploader();
  if (!sheet) return nullptr;
  // Record, kind and callback are all handed over before present, so the sheet opens already
  // filled for this record.
  sheet->model().prepareEdit(model_->currentRecord(), model_->codeTableType(),
                             [pane = QPointer<ZvCloudControllerView>(this)] {
                               if (pane) pane->model().queryRecords();
                             });
  sheet->present();
  return sheet;
}

}  // namespace zanvo::setting
