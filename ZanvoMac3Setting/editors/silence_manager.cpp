/*
 * Edits the silent applications, a map from program ID to shown name that the configuration holds.
 * data_ keeps the IDs in row order, and refresh() rebuilds it from the map after a change, while
 * names are looked up at each read. New programs come from the add menu, either from a running
 * window or from chosen desktop entry files. Additions, cell edits and deletes alike change a copy
 * of the map, set it back and save it at once, so closing the dialog has nothing left to store.
 */
#include "ZanvoMac3Setting/editors/silence_manager.h"

#include <cstdio>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "platform/desk/desktop_entries.h"

namespace zanvo::setting {
namespace {

QIcon iconOf(const QString& icon) {
  if (QDir::isAbsolutePath(icon)) return QIcon(icon);
  // A name the theme lacks falls back to the general icon for executables.
  QIcon themed = QIcon::fromTheme(icon);
  return themed.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-executable")) : themed;
}

// Where the file chooser starts: the first applications folder that holds
// entries.
QString chooserStart() {
  const QStringList folders = desk::DesktopEntries::applicationFolders();
  for (const QString& folder : folders) {
    // A folder that does not exist lists no files and is passed over like an empty one.
    if (!QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files).isEmpty()) return folder;
  }
  return QDir::homePath();
}

}  // namespace

SilenceManager::SilenceManager(SettingContext& context, desk::RunningApplications& running, QWidget* parent)
    : QDialog(parent),
      context_(context),
      running_(running),
      model_(new ListTableModel(
          {QStringLiteral("应用"), QStringLiteral("程序标识（WM_CLASS）")},
          {.rows = [this] { return static_cast<int>(data_.size()); },
           .cell =
               [this](int row, int column) {
                 const std::string& id = data_[row];
                 if (column == idColumn) return QString::fromStdString(id);
                 const StringMap apps = context_.config.silenceDict();
                 auto it = apps.find(id);
                 return it == apps.end() ? QString() : QString::fromStdString(it->second);
               },
           .edited = [this](int row, int column, const QString& text) { storeEdit(row, column, text); },
           .editable = [](int) { return true; }},
          this)),
      tableView_(makeListTable(this, model_)),
      addButton_(new QPushButton(QStringLiteral("+"), this)),
      deleteButton_(new QPushButton(QStringLiteral("−"), this)) {
  setWindowTitle(QStringLiteral("静默应用"));
  resize(520, 420);
  auto* layout = new QVBoxLayout(this);
  tableView_->horizontalHeader()->resizeSection(nameColumn, 180);
  layout->addWidget(tableView_, 1);
  addButton_->setFixedWidth(32);
  deleteButton_->setFixedWidth(32);
  auto* done = new QPushButton(QStringLiteral("完成"), this);
  done->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(deleteButton_);
  buttons->addStretch(1);
  buttons->addWidget(done);
  layout->addLayout(buttons);
  connect(addButton_, &QPushButton::clicked, this, &SilenceManager::addRow);
  connect(deleteButton_, &QPushButton::clicked, this, &SilenceManager::deleteRow);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  refresh();
}

// Rows are turned into IDs through data_, so it has to be rebuilt whenever the map's keys change.
void SilenceManager::refresh() {
  data_.clear();
  for (const auto& [id, name] : context_.config.silenceDict()) data_.push_back(id);
  model_->reload();
}

QMenu* SilenceManager::buildAddMenu() {
  auto* menu = new QMenu(this);
  // The menu is a child of the dialog; without this, each click on the add button would leave one
  // more menu behind until the dialog is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu->addAction(qText(kFromFiles)), &QAction::triggered, this, &SilenceManager::addAppFromFinder);
  QMenu* runningMenu = menu->addMenu(qText(kFromRunning));
  const StringMap listed = context_.config.silenceDict();
  const desk::DesktopEntries entries;
  for (const desk::RunningWindow& window : running_.windows()) {
    // A program already in the list is not offered, so choosing from this menu does not replace a
    // name the user has edited.
    if (listed.contains(window.windowClass.toStdString())) continue;
    const std::optional<desk::DesktopEntry> entry = entries.forWindowClass(window.windowClass);
    const QString name = entry && !entry->name.isEmpty() ? entry->name : window.windowClass;
    QAction* item = runningMenu->addAction(iconOf(entry ? entry->icon : QString()), name);
    // window and name are captured by value, because the action is triggered long after the loop's
    // variables are gone.
    connect(item, &QAction::triggered, this, [this, window, name] { addAppFromProcess(window, name); });
  }
  return menu;
}

void SilenceManager::addRow() {
  QMenu* menu = buildAddMenu();
  // popup() returns at once; the point is the button's lower left corner, so the menu opens below
  // it.
  menu->popup(addButton_->mapToGlobal(QPoint(0, addButton_->height())));
}

void SilenceManager::addAppFromProcess(const desk::RunningWindow& window, const QString& name) {
  bool stillThere = false;
  // The window may have closed between building the menu and the choice, so a fresh list is
  // searched for an equal one.
  for (const desk::RunningWindow& now : running_.windows()) stillThere = stillThere || now == window;
  if (!stillThere || window.windowClass.isEmpty()) {
    std::fprintf(stderr, "%s has closed its window; not added to the silent applications\n",
                 window.windowClass.toUtf8().constData());
    return;
  }
  StringMap apps = context_.config.silenceDict();
  apps[window.windowClass.toStdString()] = name.toStdString();
  context_.config.setSilenceDict(std::move(apps));
  context_.config.saveSilenceDict();
  refresh();
}

void SilenceManager::addAppFromFinder() {
  context_.dialogs.chooseFiles(this, chooserStart(), {QStringLiteral("*.desktop")},
                               [self = QPointer<SilenceManager>(this)](const std::optional<QStringList>& files) {
                                 if (self) self->addAppsFromFiles(files);
                               });
}

void SilenceManager::addAppsFromFiles(const std::optional<QStringList>& files) {
  if (!files) return;
  // Files are handled one by one: an unreadable entry is reported and skipped, and the others are
  // still added and saved.
  for (const QString& path : *files) {
    const std::optional<desk::DesktopEntry> entry = desk::DesktopEntries::readFile(path);
    if (entry && !entry->programId().isEmpty()) {
      StringMap apps = context_.config.silenceDict();
      apps[entry->programId().toStdString()] = entry->name.toStdString();
      context_.config.setSilenceDict(std::move(apps));
      context_.config.saveSilenceDict();
    } else {
      std::fprintf(stderr, "%s is no application entry; not added to the silent applications\n",
                   QFileInfo(path).fileName().toUtf8().constData());
    }
    refresh();
  }
}

void SilenceManager::storeEdit(int row, int column, const QString& qtext) {
  if (row < 0 || row >= static_cast<int>(data_.size())) return;
  const std::string id = data_[row];
  const std::string text = qtext.toStdString();
  if (column == nameColumn) {
    StringMap apps = context_.config.silenceDict();
    apps[id] = text;
    context_.config.setSilenceDict(std::move(apps));
    context_.config.saveSilenceDict();
  } else if (column == idColumn) {
    if (text.empty()) {
      // As a pattern, the empty ID would match every program.
      std::fprintf(stderr, "an empty program ID is refused; %s stays\n", id.c_str());
    } else {
      StringMap apps = context_.config.silenceDict();
      // The name has to be read before the old ID is removed. Renaming "a" to "b" takes the name
      // of "a", drops "a", and stores the name under "b".
      const std::string name = apps.contains(id) ? apps[id] : std::string();
      context_.config.removeSilenceApp(id);
      // Read again after the removal: setting the earlier copy would bring the old ID back.
      apps = context_.config.silenceDict();
      apps[text] = name;
      context_.config.setSilenceDict(std::move(apps));
      context_.config.saveSilenceDict();
    }
  }
  // Also runs after a refused ID, so the cell shows the stored one again; after a rename the row
  // moves to the new ID's place in the map's order.
  refresh();
}

void SilenceManager::deleteRow() {
  // Committing an edit can rename an ID and reorder data_, so the selection is read only
  // afterwards.
  commitOpenEdit(tableView_);
  const QList<int> rows = selectedRows(tableView_);
  // Only the map shrinks in this loop. data_ stays as it is until refresh(), so the row numbers
  // keep naming the same IDs and can be taken in any order.
  for (int row : rows) {
    if (row >= static_cast<int>(data_.size())) continue;
    StringMap apps = context_.config.silenceDict();
    apps.erase(data_[row]);
    context_.config.setSilenceDict(std::move(apps));
    context_.config.saveSilenceDict();
  }
  refresh();
}

// The dialog's own destructor hides it, and the table then asks the model
// for cells through callbacks that read this object's members, gone by then.
SilenceManager::~SilenceManager() { tableView_->setModel(nullptr); }

}  // namespace zanvo::setting
