/*
 * Edits the punctuation map in a table whose rows come from puncList_ and whose replacements are
 * looked up in the configuration at each read. A finished cell edit reaches storeEdit() through
 * the model; it changes a copy of the map, sets it back, saves it and reloads the table. Deleting
 * works the same way, and the reset and quote actions first ask. An added row is in puncList_
 * alone until it is edited, so list and map can differ in size.
 */
#include "ZanvoMac3Setting/editors/punc_map_editor.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {
namespace {

// A text of blanks shows one "␣" for each.
QString showSpaces(const QString& text) {
  // "a b" has one space in three characters and stays as it is.
  if (text.isEmpty() || text.count(u' ') != text.size()) return text;
  return QString(text.size(), QChar(0x2423));
}

}  // namespace

// puncList_, model_ and tableView_ are initialised in the order the class declares them, which has
// to stay: the model's callbacks read the list, and the table is built on the model.
PuncMapEditor::PuncMapEditor(SettingContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      model_(new ListTableModel(
          {QStringLiteral("英文符号"), QStringLiteral("映射为")},
          {.rows = [this] { return static_cast<int>(puncList_.size()); },
           .cell = [this](int row, int column) { return cell(row, column); },
           .edited = [this](int row, int column, const QString& text) { storeEdit(row, column, text); },
           .editable = [](int) { return true; },
           // Spaces would read as an empty cell.
           .shown = [this](int row, int column) { return showSpaces(cell(row, column)); }},
          this)),
      tableView_(makeListTable(this, model_)),
      styleSelector_(new QComboBox(this)),
      setQuoteButton_(new QPushButton(QStringLiteral("一键直角引号…"), this)) {
  setWindowTitle(QStringLiteral("标点符号映射"));
  resize(420, 560);
  auto* layout = new QVBoxLayout(this);

  // The item's index is saved as the style number itself, so reordering these items would change
  // what stored settings mean.
  styleSelector_->addItems({QStringLiteral("使用下表的映射"), QStringLiteral("全角符号"), QStringLiteral("半角符号")});
  layout->addWidget(widgetRow(this, {new QLabel(QStringLiteral("标点样式"), this), styleSelector_}));
  tableView_->horizontalHeader()->resizeSection(symbolColumn, 120);
  layout->addWidget(tableView_, 1);

  auto* add = new QPushButton(QStringLiteral("+"), this);
  auto* remove = new QPushButton(QStringLiteral("−"), this);
  add->setFixedWidth(32);
  remove->setFixedWidth(32);
  auto* reset = new QPushButton(QStringLiteral("恢复默认…"), this);
  auto* done = new QPushButton(QStringLiteral("完成"), this);
  done->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(setQuoteButton_);
  buttons->addWidget(reset);
  buttons->addWidget(done);
  layout->addLayout(buttons);

  connect(styleSelector_, &QComboBox::activated, this, &PuncMapEditor::applyStyle);
  connect(add, &QPushButton::clicked, this, &PuncMapEditor::addRow);
  connect(remove, &QPushButton::clicked, this, &PuncMapEditor::deleteRow);
  connect(reset, &QPushButton::clicked, this, &PuncMapEditor::resetButtonDidTap);
  connect(setQuoteButton_, &QPushButton::clicked, this, &PuncMapEditor::setQuote);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  // Opening. An empty map stands for the default pairs, as the input method
  // reads it; they reach the file with the first change.
  if (context_.config.puncMapDict().empty()) {
    context_.config.setPuncMapDict(BaseConfigManager::defaultPunctuationMapping());
  }
  const int style = context_.config.puncStyle();
  // activated is sent for a user's choice only, so setting the index here does not run
  // applyStyle() and save.
  styleSelector_->setCurrentIndex(style);
  rebuildList();
  showStyle(style);
}

QString PuncMapEditor::cell(int row, int column) const {
  const std::string& symbol = puncList_[row];
  if (column == symbolColumn) return QString::fromStdString(symbol);
  const StringMap map = context_.config.puncMapDict();
  auto it = map.find(symbol);
  // A symbol without a pair shows an empty replacement, as an added row does before its first
  // edit.
  return it == map.end() ? QString() : QString::fromStdString(it->second);
}

void PuncMapEditor::rebuildList() {
  puncList_.clear();
  for (const auto& [symbol, replacement] : context_.config.puncMapDict()) puncList_.push_back(symbol);
  model_->reload();
}

void PuncMapEditor::showStyle(int style) {
  tableView_->setEnabled(style == 0);
  setQuoteButton_->setHidden(style > 0);
}

void PuncMapEditor::writeMap() { context_.config.savePuncMapDict(); }

void PuncMapEditor::applyStyle(int index) {
  context_.config.setPuncStyle(index);
  context_.config.saveConfig();
  showStyle(index);
}

void PuncMapEditor::storeEdit(int row, int column, const QString& qtext) {
  if (row < 0 || row >= static_cast<int>(puncList_.size())) return;
  const std::string text = qtext.toStdString();
  StringMap map = context_.config.puncMapDict();
  if (column != symbolColumn) {
    // On an added row this creates a pair for the empty symbol; naming the row later moves the
    // value to the new symbol.
    map[puncList_[row]] = text;
    context_.config.setPuncMapDict(std::move(map));
    writeMap();
    model_->reload();
    return;
  }
  if (!text.empty()) {
    auto first = std::find(puncList_.begin(), puncList_.end(), text);
    // A match in the row itself is no duplicate: confirming "," unchanged goes on and is stored
    // again.
    if (first != puncList_.end() && first - puncList_.begin() != row) {
      model_->reload();
      AlertSpec alert;
      alert.style = AlertStyle::critical;
      alert.message = qText(kDuplicateMessage);
      alert.informative = qText(kDuplicateInformative);
      alert.buttons = {QStringLiteral("好")};
      context_.dialogs.beginSheet(this, alert, {});
      return;
    }
  }
  // Rename: the replacement moves to the new symbol.
  const std::string old = puncList_[row];
  std::string value;
  if (auto it = map.find(old); it != map.end()) {
    value = it->second;
    // The old pair goes before the new one is set. With text equal to old, the other order would
    // delete the pair just stored.
    map.erase(it);
  }
  puncList_[row] = text;
  // A row named before it has a replacement gets an empty one: "a" on an added row stores "a" with
  // "".
  map[text] = value;
  context_.config.setPuncMapDict(std::move(map));
  writeMap();
  model_->reload();
}

void PuncMapEditor::addRow() {
  // Stores the text of an open cell under its own row before the list grows.
  commitOpenEdit(tableView_);
  puncList_.emplace_back();
  model_->reload();
  const QModelIndex last = model_->index(static_cast<int>(puncList_.size()) - 1, symbolColumn);
  tableView_->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  tableView_->setCurrentIndex(last);
  tableView_->scrollTo(last);
}

void PuncMapEditor::deleteRow() {
  commitOpenEdit(tableView_);
  QList<int> rows = selectedRows(tableView_);
  // From the highest row down, so each index still names its symbol.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (int row : rows) {
    if (row >= static_cast<int>(puncList_.size())) continue;
    const std::string symbol = puncList_[row];
    puncList_.erase(puncList_.begin() + row);
    StringMap map = context_.config.puncMapDict();
    // Erasing a symbol that has no pair changes nothing in the map, so an added row can be deleted
    // like the others.
    map.erase(symbol);
    context_.config.setPuncMapDict(std::move(map));
    writeMap();
  }
  model_->reload();
}

void PuncMapEditor::askToContinue(AlertStyle style, std::string_view message, std::string_view informative,
                                  std::function<void()> then) {
  AlertSpec alert;
  alert.style = style;
  alert.message = qText(message);
  alert.informative = qText(informative);
  alert.buttons = {QStringLiteral("继续"), QStringLiteral("取消")};
  context_.dialogs.beginSheet(this, alert,
                              [self = QPointer<PuncMapEditor>(this), then = std::move(then)](const AlertAnswer& a) {
                                // The answer comes by callback, perhaps after the editor is gone;
                                // then() uses the editor, so self is checked first.
                                if (self && a.button == 0) then();
                              });
}

void PuncMapEditor::resetButtonDidTap() {
  askToContinue(AlertStyle::warning, kResetMessage, kResetInformative, [this] {
    context_.config.resetPunctuationMapping();
    rebuildList();
  });
}

void PuncMapEditor::setQuote() {
  askToContinue(AlertStyle::informational, kQuoteMessage, kQuoteInformative, [this] {
    const std::pair<const char*, const char*> quotes[] = {{"[", "「"}, {"]", "」"}, {"{", "『"}, {"}", "』"}};
    for (const auto& [symbol, quote] : quotes) {
      // Each pass starts from the map the last one set and writes it, so four pairs make four
      // writes.
      StringMap map = context_.config.puncMapDict();
      map[symbol] = quote;
      context_.config.setPuncMapDict(std::move(map));
      writeMap();
    }
    model_->reload();
  });
}

// The model is a child object and is destroyed after puncList_, which its callbacks read. It has
// to be detached here, while the members still exist.
PuncMapEditor::~PuncMapEditor() { model_->detach(); }

}  // namespace zanvo::setting
