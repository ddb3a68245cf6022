/*
 * Shows one map of keys to lines in a table and keeps file, setting and screen in step. loadConfig
 * takes the name in use from the settings into configName_ and fills shortCutInputDic_, which the
 * table's callbacks read; saveConfig writes that map back to the file configName_ names. Reading,
 * writing and deleting get their path from mapPath, and an empty path means the file is left
 * alone. Switching maps therefore has a fixed order: store the new name, load, then reload the
 * table. The prefix sheet hands in its pairs through setPrefixes and saveConfig.
 */
#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/boot_button_prefix_controller.h"
#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "engine/utils/resource_locator.h"

namespace zanvo::setting {

using tables::BootButtonMap;

QUrl BootButtonsController::documentationUrl() {
  return QUrl::fromLocalFile(QString::fromStdString(ResourceLocator::documentDir()) + "/docs/boot-buttons.md");
}

// alpha_ is a reference, so rowKeys() has to return a list that outlives the sheet.
// configFileList_ starts with the default name, which puts it first in the pop-up whatever the
// folder holds.
BootButtonsController::BootButtonsController(SettingContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      alpha_(BootButtonMap::rowKeys()),
      configName_(BootButtonMap::kDefaultName),
      configFileList_{std::string(BootButtonMap::kDefaultName)},
      model_(new ListTableModel(
          {QStringLiteral("按键"), QStringLiteral("内容"), QStringLiteral("前缀设置")},
          {.rows = [this] { return static_cast<int>(alpha_.size()); },
           .cell =
               [this](int row, int column) {
                 const std::string& key = alpha_[row];
                 if (column == contentColumn) return QString::fromStdString(shortCutInputDic_.line(key));
                 // The row's "..." button covers this cell, so it has no text.
                 if (column == prefixConfigColumn) return QString();
                 return QString::fromStdString(key);
               },
           .edited =
               [this](int row, int column, const QString& text) {
                 if (column == contentColumn) storeLine(row, text);
               },
           .editable = [](int column) { return column == contentColumn; }},
          this)),
      tableView_(makeListTable(this, model_)),
      configList_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("引导键"));
  resize(520, 600);
  auto* layout = new QVBoxLayout(this);
  configList_->setMinimumWidth(220);
  layout->addWidget(widgetRow(this, {new QLabel(QStringLiteral("使用的引导键配置"), this), configList_}));
  QHeaderView* header = tableView_->horizontalHeader();
  header->setStretchLastSection(false);
  header->resizeSection(keyColumn, 60);
  header->setSectionResizeMode(contentColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(prefixConfigColumn, QHeaderView::Fixed);
  header->resizeSection(prefixConfigColumn, kPrefixColumnWidth);
  layout->addWidget(tableView_, 1);

  auto* restore = new QPushButton(QStringLiteral("恢复默认"), this);
  auto* help = new QPushButton(QStringLiteral("说明"), this);
  auto* done = new QPushButton(QStringLiteral("完成"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(restore);
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(done);
  layout->addLayout(buttons);
  // activated comes from the user's choice, not from the setCurrentIndex in loadConfig, so
  // changeList, which calls loadConfig, is not entered a second time.
  connect(configList_, &QComboBox::activated, this, &BootButtonsController::changeList);
  connect(restore, &QPushButton::clicked, this, &BootButtonsController::restoreDefault);
  connect(help, &QPushButton::clicked, this, &BootButtonsController::more);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  // Opening: the folder (its parents are not made), the maps in it, the map
  // in use, the prefix buttons.
  std::error_code ignored;
  std::filesystem::create_directory(folder(), ignored);
  for (const std::string& name : tables::listBootButtonMaps(folder())) configFileList_.push_back(name);
  // The default name can occur twice here, as the fixed first entry and as a file of the folder;
  // findText keeps the second one out of the pop-up.
  for (const std::string& name : configFileList_) {
    const QString title = QString::fromStdString(name);
    if (configList_->findText(title) < 0) configList_->addItem(title);
  }
  // The pop-up has to be filled by now, since loadConfig looks up the name in it.
  loadConfig();
  addPrefixButtons();
}

std::string BootButtonsController::folder() const {
  return context_.config.userDocumentPath(std::string(BootButtonMap::kFolderName));
}

// `action` completes the console line, as in: boot-button map "../../x" not read, then the reason.
// The name is configName_, the map last loaded, even if the setting has changed since.
std::string BootButtonsController::mapPath(const char* action) const {
  InsidePath path = tables::bootButtonMapPath(folder(), configName_);
  if (!path) {
    std::fprintf(stderr, "boot-button map \"%s\" %s: %s\n", configName_.c_str(), action, path.error.c_str());
    return {};
  }
  return path.path;
}

QStringList BootButtonsController::configList() const {
  QStringList titles;
  for (int i = 0; i < configList_->count(); ++i) titles << configList_->itemText(i);
  return titles;
}

void BootButtonsController::addPrefixButtons() {
  for (int row = 0; row < static_cast<int>(alpha_.size()); ++row) {
    auto* button = new QPushButton(QStringLiteral("..."), tableView_);
    button->setAccessibleName(QStringLiteral("前缀设置"));
    button->setFlat(true);
    // The row is captured by value, as the loop variable is gone when the button is clicked.
    connect(button, &QPushButton::clicked, this, [this, row] { prefixConfigButtonClicked(row); });
    tableView_->setIndexWidget(model_->index(row, prefixConfigColumn), button);
  }
}

void BootButtonsController::loadConfig() {
  configName_ = context_.config.bootButtonName();
  // A name that is not in the pop-up gives -1, which leaves the pop-up with nothing chosen.
  configList_->setCurrentIndex(configList_->findText(QString::fromStdString(configName_)));
  const std::string path = mapPath("not read");
  // An empty path and a failed read both end in the defaults, so the table has a map to show
  // either way.
  std::optional<BootButtonMap> map = path.empty() ? std::nullopt : BootButtonMap::read(path);
  shortCutInputDic_ = map ? std::move(*map) : BootButtonMap::defaults();
}

void BootButtonsController::saveConfig() {
  const std::string path = mapPath("not saved");
  // An empty path ends the test before write is tried. The alert then names the configuration;
  // after a failed write it names the file.
  if (path.empty() || !shortCutInputDic_.write(path)) {
    // The edit stays on screen; the file on disk is the old one.
    beginNotice(context_.dialogs, this, QStringLiteral("引导键配置未能保存"),
                path.empty() ? QStringLiteral("配置名称“%1”不可用，改动没有写入文件。")
                                   .arg(QString::fromStdString(configName_))
                             : QStringLiteral("文件“%1”无法写入，改动没有保存。请检查文件夹的权限和磁盘空间。")
                                   .arg(QString::fromStdString(std::filesystem::path(path).filename().string())),
                AlertStyle::warning);
    return;
  }
  context_.config.sender().post(SettingsCommand::configNeedsReload);
}

// Changes the map in memory only. The table needs no reload, as its prefix column shows no text.
void BootButtonsController::setPrefixes(const std::string& prefixKey, const BootButtonMap::Prefixes& pairs) {
  shortCutInputDic_.setPrefixes(prefixKey, pairs);
}

void BootButtonsController::storeLine(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(alpha_.size())) return;
  shortCutInputDic_.setLine(alpha_[row], text.toStdString());
  saveConfig();
  // Reached whether or not the save worked, so the table shows the line as it is in memory.
  model_->reload();
}

void BootButtonsController::changeList(int index) {
  if (index < 0 || index >= configList_->count()) return;
  // The new name is stored first, because loadConfig takes the name from the settings.
  context_.config.setBootButtonName(configList_->itemText(index).toStdString());
  context_.config.saveConfig();
  loadConfig();
  model_->reload();
  context_.config.sender().post(SettingsCommand::configNeedsReload);
}

void BootButtonsController::restoreDefault() {
  if (const std::string path = mapPath("not deleted"); !path.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  context_.config.setBootButtonName(std::string(BootButtonMap::kDefaultName));
  context_.config.saveConfig();
  loadConfig();
  model_->reload();
  saveConfig();
  context_.config.sender().post(SettingsCommand::configNeedsReload);
}

void BootButtonsController::more() { context_.workspace.openUrl(documentationUrl()); }

BootButtonPrefixController* BootButtonsController::prefixConfigButtonClicked(int row) {
  if (row < 0 || row >= static_cast<int>(alpha_.size())) return nullptr;
  const std::string prefixKey = BootButtonMap::prefixKey(alpha_[row]);
  // `this` is passed twice, as the receiver of the pairs and as the parent window. open() returns
  // at once, so the sheet lives on the heap and deletes itself when it closes; the returned
  // pointer is good only until then.
  auto* sheet = new BootButtonPrefixController(prefixKey, shortCutInputDic_.prefixes(prefixKey), this, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  return sheet;
}

// The body runs while the map is still alive. The model is a child, deleted later by the QObject
// base, and its callbacks read the map, so it is detached first.
BootButtonsController::~BootButtonsController() { model_->detach(); }

}  // namespace zanvo::setting
