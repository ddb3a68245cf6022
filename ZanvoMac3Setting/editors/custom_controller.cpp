/*
 * Builds the dialog in which the user edits, imports and exports custom phrases. The table shows
 * model_, and edits, new rows and deletions go straight to it. Text files, contacts and drops go
 * to importer_, which runs its work through runJob() on a worker and reports back through the
 * PhraseImportUi methods. jobs_ counts that work and holds the dialog open until it is done.
 * Changes that could not be stored queue in failures_ and are shown one after another.
 */
#include "ZanvoMac3Setting/editors/custom_controller.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <thread>

#include "ZanvoMac3Setting/editors/phrase_progress_sheet.h"
#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "tables/phrase_text.h"
#include "tables/vcard_contact_store.h"

namespace zanvo::setting {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The local files of a drag, or none when it holds anything else.
std::optional<std::vector<std::string>> droppedFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> files;
  // One URL that is not a local file voids the whole drag: a local file together with a web
  // address gives nullopt, not a list of one.
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    files.push_back(url.toLocalFile().toStdString());
  }
  return files;
}

// A placeholder of a new row (code or phrase not yet written), and a new row
// that custom.db refused, are drawn as the fields' placeholders are: faint
// and slanted.
class PlaceholderDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call fills in the palette and font from the model, so it comes first; it could
    // overwrite changes made before it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(tables::CustomPhraseModel::kPlaceholderRole).toBool() &&
        !index.data(tables::CustomPhraseModel::kUnsavedRole).toBool()) {
      return;
    }
    option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
    option->font.setItalic(true);
  }
};

}  // namespace

// Members are set up in the order the header declares them: makeContactsManager() reads context_,
// and model_ and importer_ are given manager_, so those must stay ahead of their users in the
// class. A parent is replaced by its top-level window, which then owns the dialog.
CustomController::CustomController(SettingContext& context, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr),
      context_(context),
      manager_(context.config.paths().dataFolder(), context.config.sender()),
      cm_(makeContactsManager()),
      model_(manager_, context.config),
      importer_(manager_, *this, main_, [this](std::function<void()> job) { runJob(std::move(job)); }) {
  setObjectName(QStringLiteral("customCodetable"));
  setWindowTitle(QStringLiteral("自定义短语"));
  progressSheet_ = new PhraseProgressSheet(this);

  tableView_ = new QTableView(this);
  tableView_->setModel(&model_);
  // setItemDelegate() does not take ownership; the table, as parent, deletes the delegate.
  tableView_->setItemDelegate(new PlaceholderDelegate(tableView_));
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tableView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  // With Qt's own sorting off, a header click sorts nothing by itself; the sectionClicked
  // connection below decides what it does.
  tableView_->setSortingEnabled(false);
  tableView_->verticalHeader()->hide();
  tableView_->horizontalHeader()->setSectionResizeMode(tables::CustomPhraseModel::tableColumn, QHeaderView::Stretch);
  tableView_->setColumnWidth(tables::CustomPhraseModel::codeColumn, 140);
  tableView_->setColumnWidth(tables::CustomPhraseModel::weightColumn, 80);
  tableView_->setAcceptDrops(true);
  tableView_->viewport()->setAcceptDrops(true);
  // Drag events reach the viewport and not the table, so the filter goes there. The filter
  // installed last runs first, which puts eventFilter() ahead of the table's own handling.
  tableView_->viewport()->installEventFilter(this);
  // A header click records its direction; the rows keep the database order.
  connect(tableView_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const Qt::SortOrder order = model_.sortingAscending() ? Qt::DescendingOrder : Qt::AscendingOrder;
    model_.sort(section, order);
  });

  auto* add = new QPushButton(QStringLiteral("+"), this);
  add->setObjectName(QStringLiteral("addRow"));
  auto* remove = new QPushButton(QStringLiteral("−"), this);
  remove->setObjectName(QStringLiteral("deleteRow"));
  for (QPushButton* b : {add, remove}) b->setFixedWidth(32);
  textReplacementSwitch_ = new QCheckBox(QStringLiteral("使用系统文本替换"), this);
  auto* importButton = new QPushButton(QStringLiteral("导入…"), this);
  importButton->setObjectName(QStringLiteral("input"));
  auto* exportButton = new QPushButton(QStringLiteral("导出…"), this);
  exportButton->setObjectName(QStringLiteral("output"));
  auto* doneButton = new QPushButton(QStringLiteral("完成"), this);
  doneButton->setObjectName(QStringLiteral("done"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Return could press one
  // and, for example, close the sheet while the user works in the table.
  doneButton->setAutoDefault(false);
  for (QPushButton* b : {add, remove, importButton, exportButton}) b->setAutoDefault(false);

  connect(add, &QPushButton::clicked, this, &CustomController::addRow);
  connect(remove, &QPushButton::clicked, this, &CustomController::deleteRow);
  connect(importButton, &QPushButton::clicked, this, &CustomController::input);
  connect(exportButton, &QPushButton::clicked, this, &CustomController::output);
  connect(doneButton, &QPushButton::clicked, this, &CustomController::reject);
  onUserCheck(textReplacementSwitch_, [this](bool on) { switchTextReplacement(on); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addSpacing(12);
  buttons->addWidget(textReplacementSwitch_);
  buttons->addStretch(1);
  buttons->addWidget(importButton);
  buttons->addWidget(exportButton);
  buttons->addWidget(doneButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tableView_, 1);
  layout->addLayout(buttons);
  resize(620, 440);

  model_.setFailureHandler([this](tables::PhraseStoreFailure failure) { showStoreFailure(std::move(failure)); });

  // Load: the list, the last row selected, the switch.
  model_.load();
  if (model_.rowCount() > 0) selectRow(model_.rowCount() - 1);
  {
    // Without the blocker setChecked() could signal a change and save a setting that is only being
    // shown.
    const QSignalBlocker block(textReplacementSwitch_);
    textReplacementSwitch_->setChecked(model_.textReplacementOn());
  }
}

CustomController::~CustomController() = default;

std::unique_ptr<tables::ContactsManager> CustomController::makeContactsManager() {
  return std::make_unique<tables::ContactsManager>(
      std::make_unique<tables::VCardContactStore>(tables::VCardContactStore::fromSettings(context_.userDefaults)),
      context_.config);
}

void CustomController::runJob(std::function<void()> job) {
  // Counted before the thread starts, so isBusy() is true as soon as this returns. The decrement
  // is posted to main_ and not done by the worker, because jobs_ is a plain int that belongs to
  // the main thread. Nothing joins the detached thread; reject() keeps the sheet open until the
  // count is back at 0.
  ++jobs_;
  std::thread([this, job = std::move(job)] {
    job();
    // After every step the job queued, so that idle means finished.
    main_.post([this] { --jobs_; });
  }).detach();
}

void CustomController::selectRow(int row) {
  tableView_->selectRow(row);
  tableView_->scrollTo(model_.index(row, 0));
}

void CustomController::addRow() {
  std::optional<std::string> clipboard;
  if (QClipboard* board = QGuiApplication::clipboard()) {
    const QString text = board->text();
    if (!text.isEmpty()) clipboard = text.toStdString();
  }
  selectRow(model_.addRow(clipboard));
}

void CustomController::deleteRow() {
  // The row numbers are collected first and handed over in one call, since they all refer to the
  // list as it is now. Deleting rows 0 and 2 one at a time would move the old row 2 to row 1 after
  // the first step.
  std::vector<int> rows;
  for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) rows.push_back(index.row());
  model_.deleteRows(rows);
}

void CustomController::switchTextReplacement(bool on) { model_.switchTextReplacement(on); }

void CustomController::input() {
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  alert.message = q(kChooserMessage);
  alert.informative = q(cm_->granted() ? tables::ContactsManager::kGrantedText : tables::ContactsManager::kNoAccessText);
  alert.buttons = {QStringLiteral("编码表"), QStringLiteral("联系人"), QStringLiteral("取消")};
  // The button number is the position in alert.buttons: 0 is the phrase file, 1 the contacts, and
  // 2, cancel, matches neither test and does nothing.
  context_.dialogs.beginSheet(this, alert, [this](const AlertAnswer& answer) {
    if (answer.button == 0) chooseTextFile();
    if (answer.button == 1) importContacts();
  });
}

void CustomController::chooseTextFile() {
  context_.dialogs.chooseFile(this, {QStringLiteral("txt")}, [this](const std::optional<QString>& path) {
    if (path) importer_.importTextFile(path->toStdString());
  });
}

void CustomController::importContacts() {
  if (cm_->granted()) {
    importer_.importContacts(*cm_);
    return;
  }
  // No vCard file yet: the user chooses the one to read, and it is read at once.
  context_.dialogs.chooseFile(this, {QStringLiteral("vcf")}, [this](const std::optional<QString>& path) {
    if (!path) return;
    // The path is saved first because makeContactsManager() builds its store from the settings.
    // cm_ has to be replaced, as it still holds the store made before the choice, and granted() is
    // then asked of the new one.
    tables::VCardContactStore::setChosenFile(context_.userDefaults, path->toStdString());
    context_.userDefaults.sync();
    cm_ = makeContactsManager();
    if (cm_->granted()) importer_.importContacts(*cm_);
  });
}

void CustomController::output() {
  context_.dialogs.chooseSaveFile(this, QStringLiteral("txt"), [this](const std::optional<QString>& path) {
    if (!path) return;
    // A new row not yet filled in is no phrase.
    std::vector<tables::CodeTable> rows;
    // A table row and its entry in codeTableList() share one index. The list is read only after
    // the path is chosen, so edits made until then are included.
    for (int row = 0; row < model_.rowCount(); ++row) {
      if (!model_.isDraft(row)) rows.push_back(model_.codeTableList()[static_cast<size_t>(row)]);
    }
    importer_.exportTextFile(path->toStdString(), rows);
  });
}

// This does not look into the file: a plain text file passes too, and its import then adds no
// rows.
bool CustomController::validateDrop(const QMimeData* data) {
  const auto files = droppedFiles(data);
  return files && tables::PhraseImporter::acceptsDrop(*files);
}

void CustomController::acceptDrop(const QMimeData* data) {
  if (const auto files = droppedFiles(data)) importer_.dropFiles(*files);
}

bool CustomController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tableView_->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (validateDrop(drag->mimeData())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Checked again at the drop, because acceptDrop() itself does not ask acceptsDrop().
      if (validateDrop(drop->mimeData())) acceptDrop(drop->mimeData());
      // The table itself takes nothing from a drop.
      drop->ignore();
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// QDialog routes Escape and the closing of a visible window through reject() too, so one check
// covers these and the done button.
void CustomController::reject() {
  if (isBusy()) return;  // an import writes; its sheet is up
  QDialog::reject();
}

void CustomController::presentProgress() { progressSheet_->present(); }

void CustomController::setProgress(double fraction) { progressSheet_->setFraction(fraction); }

void CustomController::dismissProgress() { progressSheet_->dismiss(); }

void CustomController::installRows(std::vector<tables::CodeTable> rows) { model_.setRows(std::move(rows)); }

void CustomController::showFileError() {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(tables::PhraseText::kFileError);
  alert.buttons = {q(tables::PhraseText::kFileErrorButton)};
  context_.dialogs.runModal(alert);
}

void CustomController::showFormatError(size_t lineNumber, const std::string& line) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = QString::fromStdString(tables::badLineText(lineNumber, line));
  alert.informative = q(tables::PhraseText::kFormatHint);
  alert.buttons = {QStringLiteral("好")};
  context_.dialogs.runModal(alert);
}

void CustomController::showExported(const std::string& path) {
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  alert.message = q(tables::PhraseText::kExported);
  alert.informative = QStringLiteral("已存为“%1”。").arg(QString::fromStdString(path));
  alert.buttons = {q(tables::PhraseText::kExportedButton)};
  context_.dialogs.beginSheet(this, alert, {});
}

// If failure B arrives while A is on screen, B only joins the queue and comes up once A has been
// answered.
void CustomController::showStoreFailure(tables::PhraseStoreFailure failure) {
  failures_.push_back(std::move(failure));
  if (!failureShown_) showNextFailure();
}

void CustomController::showNextFailure() {
  if (failures_.empty()) return;
  failureShown_ = true;
  const tables::PhraseStoreFailure& failure = failures_.front();
  const tables::PhraseFailureText text = tables::phraseFailureText(failure.step, failure.result);
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = QString::fromStdString(text.message);
  alert.informative = QString::fromStdString(text.informative);
  alert.buttons = {q(tables::PhraseFailureText::kRetry), q(tables::PhraseFailureText::kOk)};
  // If the dialog is gone when the answer comes, the QPointer is null and the callback does
  // nothing.
  QPointer<CustomController> self(this);
  context_.dialogs.beginSheet(this, alert, [self](const AlertAnswer& answer) {
    if (!self) return;
    // The entry leaves the queue and the flag is cleared before the retry, because the retry can
    // fail inside this call and come back through showStoreFailure(). With A and B queued, a
    // second failure of A goes in behind B, and as the flag is false, B is shown at once.
    tables::PhraseStoreFailure shown = std::move(self->failures_.front());
    self->failures_.pop_front();
    self->failureShown_ = false;
    // A retry refused again comes back as a new failure.
    if (answer.button == 0 && shown.retry) shown.retry();
    // The retry may already have opened the next alert, and then the flag is set and no second one
    // is opened. self is tested again in case the dialog ended during the retry.
    if (self && !self->failureShown_) self->showNextFailure();
  });
}

// The factory returns a bare pointer; the parent's window owns the dialog, and with a null parent
// it has no Qt owner.
void registerCustomPhraseSheet(EditorRegistry& registry) {
  registry.add(kSheetCustomCodetable, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new CustomController(context, parent);
  });
}

}  // namespace zanvo::setting
