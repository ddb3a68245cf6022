/*
 * Shows the word lists in a table and turns clicks on its boxes and buttons into imports,
 * deletions and file copies. Imports and database deletions go through runJob, which counts the
 * job, presents the progress sheet, hands the work to background_ and posts the follow-up back to
 * the main thread. Jobs share ownership of the database manager, and an import also of the
 * progress adapter, so both can outlive the pane; the pane itself is reached through QPointer
 * guards. Each successful reload rebuilds the whole table, so a row number holds only until the
 * next one.
 */
#include "ZanvoMac3Setting/editors/extended_view_controller.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <utility>

#include "ZanvoMac3Setting/dialogs/dialogs.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/cell_selection.h"
#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {

// The progress sheet as a job sees it. A job may outlive the pane (and the
// PbarController, its child): it reports to this object, which passes
// everything on while the PbarController is there.
class ExtendedViewController::Sheet final : public tables::ProgressSheet {
 public:
  // The update callback captures its own QPointer rather than the Sheet, so it depends on nothing
  // but the controller still being there. Progress starts from what the controller shows now, or
  // from a default state if there is no controller.
  Sheet(tables::MainThread& main, QPointer<PbarController> pbar)
      : pbar_(pbar),
        progress_(
            main,
            [pbar](const tables::ProgressState& s) {
              if (!pbar) return;
              pbar->progress().setMaximum(s.maximum);
              pbar->progress().setValue(s.value);
              pbar->progress().setText(s.text);
            },
            pbar ? pbar->shown() : tables::ProgressState{}) {}

  tables::ProgressSink& progress() override { return progress_; }
  void present() override {
    if (pbar_) pbar_->present();
  }
  void dismiss() override {
    if (pbar_) pbar_->dismiss();
  }
  void enableDone() override {
    if (pbar_) pbar_->enableDone();
  }

 private:
  QPointer<PbarController> pbar_;
  tables::CoalescedProgress progress_;
};

ExtendedTableViewCell::ExtendedTableViewCell(QWidget* parent)
    : QWidget(parent), checkBox(new QCheckBox(this)), nameLabel(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  // No vertical margins, so that the box and label fit the fixed row height.
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(checkBox);
  layout->addWidget(nameLabel, 1);
}

// The initialisers depend on the order of the members in the header: database_ takes main_, and
// lists_ takes *database_, so each must be declared after what it uses. The rows are loaded before
// the constructor returns.
ExtendedViewController::ExtendedViewController(SettingContext& context, QWidget* parent,
                                               tables::LittleCommon::Dispatch background)
    : QDialog(parent),
      context_(context),
      background_(std::move(background)),
      database_(std::make_shared<tables::ExtendedDatabaseManager>(context.config, context.config.sender(), main_)),
      lists_(std::make_unique<tables::ExtendedListsModel>(context.config, *database_)),
      table_(new QTableWidget(0, 2, this)),
      plus_(new QPushButton(QStringLiteral("+"), this)),
      minus_(new QPushButton(QStringLiteral("-"), this)) {
  setWindowTitle(QStringLiteral("扩展词库"));
  resize(440, 360);

  table_->setHorizontalHeaderLabels({QStringLiteral("词库"), QStringLiteral("词条数")});
  // The identifiers are kept beside the visible headings, so a column can be recognised without
  // comparing its Chinese title.
  table_->horizontalHeaderItem(0)->setData(Qt::UserRole, qText(kNameColumn));
  table_->horizontalHeaderItem(1)->setData(Qt::UserRole, qText(kCountColumn));
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A style may have a minimum row height above kRowHeight, so the minimum is lowered before the
  // default is set.
  table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  keepFollowingSelection(table_);

  for (QPushButton* b : {plus_, minus_}) b->setFixedWidth(32);
  plus_->setToolTip(QStringLiteral("加入 txt 词库文件"));
  minus_->setToolTip(QStringLiteral("取消导入并删除词库文件"));
  // Made in the body because popOver_ is declared after help_ and would not be constructed yet in
  // the initialiser list. The qualified name is needed since the member helpButton() hides the
  // free function.
  help_ = zanvo::setting::helpButton(this, popOver_, kHelp);
  auto* done = new QPushButton(QStringLiteral("完成"), this);
  connect(plus_, &QPushButton::clicked, this, [this] { chooseFiles(); });
  connect(minus_, &QPushButton::clicked, this, [this] { removeSelected(); });
  // Done takes the same way out as Escape, so the check for a running job in reject() covers both.
  connect(done, &QPushButton::clicked, this, [this] { reject(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(plus_);
  buttons->addWidget(minus_);
  buttons->addStretch(1);
  buttons->addWidget(help_);
  buttons->addWidget(done);
  layout->addLayout(buttons);

  // One progress sheet is made here and reused for every job. If the registry gives nothing, or a
  // dialog of another type, pbar_ stays null and Sheet drops what it is told.
  if (QDialog* made = context_.editors.make(kSheetProgress, context_, this)) {
    pbar_ = qobject_cast<PbarController*>(made);
    if (!pbar_) made->deleteLater();
  }
  sheet_ = std::make_shared<Sheet>(main_, pbar_);
  reloadLists();
}

ExtendedViewController::~ExtendedViewController() = default;

// Null when the row does not exist, since cellWidget() then gives null and qobject_cast passes it
// on.
ExtendedTableViewCell* ExtendedViewController::nameCell(int row) const {
  return qobject_cast<ExtendedTableViewCell*>(table_->cellWidget(row, 0));
}

// When the model's reload() returns false the table stays as it is, including any box the user has
// just clicked.
void ExtendedViewController::reloadLists() {
  if (lists_->reload()) showRows();
}

// Table row n always stands for model row n; the handlers rely on this when they index lists_ with
// a table row. The table takes ownership of the cells and items set here.
void ExtendedViewController::showRows() {
  const int rows = static_cast<int>(lists_->rowCount());
  table_->clearContents();
  table_->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    const auto r = static_cast<size_t>(row);
    auto* cell = new ExtendedTableViewCell(table_);
    // Set before the handler is attached, so filling the table cannot start an import or a
    // deletion.
    cell->checkBox->setChecked(lists_->isImported(r));
    cell->nameLabel->setText(QString::fromStdString(lists_->name(r)));
    // The captured number stays right because a rebuild replaces the cells and their handlers
    // together.
    onUserCheck(cell->checkBox, [this, row](bool) { toggleImport(row); });
    table_->setCellWidget(row, 0, cell);
    auto* count = new QTableWidgetItem(QString::fromStdString(lists_->countText(r)));
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, 1, count);
  }
  // Comes last so that it works on the new cells.
  followSelection(table_);
}

// `working` puts the fixed kWorking text on the sheet, for jobs that report no progress of their
// own. The count goes up before the job is handed over, so isWorking() is already true when this
// returns, and comes down before `after` runs. `after` also runs when the job threw.
void ExtendedViewController::runJob(bool working, std::function<void()> job, std::function<void()> after) {
  ++working_;
  sheet_->present();
  if (working) sheet_->progress().setText(std::string(kWorking));
  QPointer<ExtendedViewController> guard(this);
  // Copied into `run` rather than moved, because the catch block below needs it too.
  auto finish = [guard, after = std::move(after)] {
    if (!guard) return;
    --guard->working_;
    if (after) after();
  };
  auto run = [job = std::move(job), finish] {
    // An exception leaving a thread's function would end the program; caught here, it still lets
    // the count come down.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "extended word lists: %s\n", e.what());
    }
    // Uses a QtMainThread of its own, since main_ belongs to the pane, which may be gone by now.
    tables::QtMainThread().post(finish);
  };
  try {
    background_(std::move(run));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extended word lists: cannot start the job: %s\n", e.what());
    // An import has no `after` to dismiss the sheet, so Done must be enabled for the user to get
    // out. This is still the main thread, so finish() is called directly instead of posted.
    sheet_->enableDone();
    finish();
  }
}

void ExtendedViewController::toggleImport(int row) {
  // A row outside the model, or a click while a job runs, starts nothing.
  if (row < 0 || static_cast<size_t>(row) >= lists_->rowCount() || isWorking()) return;
  const auto r = static_cast<size_t>(row);
  std::shared_ptr<tables::ExtendedDatabaseManager> database = database_;
  if (lists_->isImported(r)) {
    // Read here, on the main thread: the job gets only the id and the shared manager and never
    // touches lists_.
    const int64_t id = lists_->cell(r).id;
    runJob(
        true, [database, id] { database->deleteList(id); },
        [this] {
          // The rows are brought up to date before the sheet over them goes.
          reloadLists();
          sheet_->dismiss();
        });
    return;
  }
  QPointer<ExtendedViewController> guard(this);
  // No fixed text and no `after`: the import works the progress sheet itself through *sheet. Only
  // success reloads, so a failure leaves the rows and the clicked box alone.
  runJob(false,
         [database, sheet = sheet_, name = lists_->name(r), guard] {
           tables::importDownloadedExtendedTable(*database, name, *sheet, [guard](bool success) {
             if (guard && success) guard->reloadLists();
           });
         },
         {});
}

void ExtendedViewController::removeSelected() {
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  if (selected.isEmpty() || isWorking()) return;
  const auto r = static_cast<size_t>(selected.front().row());
  if (r >= lists_->rowCount()) return;
  const std::string name = lists_->name(r);
  // A list not imported has nothing in the database, so its file goes at once, without a job or
  // the progress sheet.
  if (!lists_->isImported(r)) {
    lists_->removeFile(name);
    reloadLists();
    return;
  }
  std::shared_ptr<tables::ExtendedDatabaseManager> database = database_;
  const int64_t id = lists_->cell(r).id;
  runJob(
      true, [database, id] { database->deleteList(id); },
      [this, name] {
        // `name` was copied beforehand, so it does not depend on the row still being in place when
        // the deletion ends.
        lists_->removeFile(name);
        reloadLists();
        sheet_->dismiss();
      });
}

void ExtendedViewController::chooseFiles() {
  QPointer<ExtendedViewController> guard(this);
  context_.dialogs.chooseFiles(this, QDir::homePath(), {QStringLiteral("*.txt")},
                               [guard](const std::optional<QStringList>& files) {
                                 // No value means the chooser was cancelled. An empty list is an
                                 // OK without files and goes on to the reload.
                                 if (!guard || !files) return;
                                 std::vector<std::string> paths;
                                 for (const QString& f : *files) paths.push_back(f.toStdString());
                                 const auto outcome = guard->lists_->addFiles(paths);
                                 // Reloads before looking at the refusals, so accepted files
                                 // appear even when others were refused.
                                 guard->reloadLists();
                                 if (outcome.refused.empty()) return;
                                 AlertSpec alert;
                                 alert.style = AlertStyle::warning;
                                 alert.message = QStringLiteral("以下文件未能加入扩展词库目录");
                                 for (const std::string& r : outcome.refused) {
                                   alert.informative += QString::fromStdString(r) + QLatin1Char('\n');
                                 }
                                 // Drops the last line break: "a\nb\n" becomes "a\nb". There is at
                                 // least one refusal here, so the text is never empty.
                                 alert.informative.chop(1);
                                 guard->context_.dialogs.beginSheet(guard, alert, {});
                               });
}

void ExtendedViewController::showHelp() { help_->click(); }

// While a job runs, this keeps the sheet open against Done, Escape and the window's close button,
// which QDialog also routes here.
void ExtendedViewController::reject() {
  if (isWorking()) return;
  QDialog::reject();
}

}  // namespace zanvo::setting
