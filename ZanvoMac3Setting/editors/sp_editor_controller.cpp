/*
 * Shows a scheme in two tables and two fields, passes each user action to model_ and then displays
 * what the model answers. An edited value goes to the model and comes back from it, so text the
 * model rewrites or refuses does not stay on screen. Filling a table raises the same itemChanged
 * signal as typing; refreshing_ marks such changes so that they are not taken for edits. The name
 * box supplies the name when a scheme is reloaded or saved. Saving runs through saveAs(), which
 * may ask for another name and is then entered again with the answer.
 */
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"

#include <algorithm>
#include <set>

#include <QComboBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/input_mode_model.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {
namespace {

using Model = tables::SchemeEditorModel;

// The number of headers sets the number of columns. Editing starts on a double click or the edit
// key, so a single click just selects the row, as spDel() needs.
QTableWidget* makeTable(QWidget* parent, int rows, const QStringList& headers) {
  auto* table = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  return table;
}

// The schemes the program ships (and puts back when their files differ).
std::vector<std::string> shippedSchemeNames() {
  std::vector<std::string> names;
  for (const InputModeModel::BuiltIn& group : InputModeModel::builtInFiles()) {
    // Comparing as string_view compares the text, even where folder is a plain character pointer.
    // Groups of other folders hold no schemes.
    if (std::string_view(group.folder) != "KeyMaps") continue;
    for (std::string_view file : group.files) {
      // The suffix is 6 characters long, so "x.plist" becomes "x"; files with another ending are
      // passed over.
      if (file.ends_with(".plist")) names.emplace_back(file.substr(0, file.size() - 6));
    }
  }
  return names;
}

}  // namespace

// The model is declared before the widgets and so exists before them. It is given the shipped
// names here so that save() can tell a built-in name and answer builtInName.
SPEditorController::SPEditorController(SettingContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      model_(context.config.userDocumentPath("KeyMaps"), shippedSchemeNames()),
      planTable_(makeTable(this, Model::kKeyRows, {"按键", "声母", "韵母"})),
      specialTable_(makeTable(this, 0, {"编码", "拼音"})),
      fileList_(new QComboBox(this)),
      bootField_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("双拼方案编辑"));
  resize(560, 620);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  fileList_->setEditable(true);
  fileList_->setMinimumWidth(200);
  // A typed name may be one that is not in the list. NoInsert keeps Enter from adding it as an
  // item before any such file exists.
  fileList_->setInsertPolicy(QComboBox::NoInsert);
  auto* reloadButton = new QPushButton(QStringLiteral("载入"), this);
  auto* newButton = new QPushButton(QStringLiteral("新建"), this);
  top->addWidget(new QLabel(QStringLiteral("方案名称"), this));
  top->addWidget(fileList_, 1);
  top->addWidget(reloadButton);
  top->addWidget(newButton);
  layout->addLayout(top);

  auto* tables = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* leftHead = new QHBoxLayout;
  leftHead->addWidget(new QLabel(QStringLiteral("声母与韵母"), this));
  leftHead->addStretch(1);
  leftHead->addWidget(helpButton(this, popOver_, Model::kKeyTableHelp));
  left->addLayout(leftHead);
  left->addWidget(planTable_, 1);
  auto* boot = new QHBoxLayout;
  boot->addWidget(new QLabel(QStringLiteral("引导键（零声母）"), this));
  bootField_->setFixedWidth(48);
  boot->addWidget(bootField_);
  boot->addStretch(1);
  left->addLayout(boot);
  tables->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  auto* rightHead = new QHBoxLayout;
  rightHead->addWidget(new QLabel(QStringLiteral("特殊编码"), this));
  rightHead->addStretch(1);
  rightHead->addWidget(helpButton(this, popOver_, Model::kSpecialHelp));
  right->addLayout(rightHead);
  right->addWidget(specialTable_, 1);
  auto* plusMinus = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("+"), this);
  auto* del = new QPushButton(QStringLiteral("−"), this);
  add->setFixedWidth(32);
  del->setFixedWidth(32);
  plusMinus->addWidget(add);
  plusMinus->addWidget(del);
  plusMinus->addStretch(1);
  right->addLayout(plusMinus);
  tables->addLayout(right, 2);
  layout->addLayout(tables, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
  saveButton->setDefault(true);
  bottom->addWidget(cancel);
  bottom->addWidget(saveButton);
  layout->addLayout(bottom);

  connect(reloadButton, &QPushButton::clicked, this, &SPEditorController::reload);
  connect(newButton, &QPushButton::clicked, this, &SPEditorController::clearAll);
  connect(saveButton, &QPushButton::clicked, this, &SPEditorController::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, &SPEditorController::spAdd);
  connect(del, &QPushButton::clicked, this, &SPEditorController::spDel);
  // Raised when the user leaves the field or presses Enter, not on each key. Text set from code
  // does not raise it, so bootButtonChanged() can write to the field without calling itself.
  connect(bootField_, &QLineEdit::editingFinished, this, &SPEditorController::bootButtonChanged);
  // activated is raised by a user's choice only, so adding items and setting the text below do not
  // reach selectName(). The tables keep their content until a reload.
  connect(fileList_, &QComboBox::activated, this,
          [this] { model_.selectName(fileList_->currentText().toStdString()); });
  // Connected before the tables are first filled, which is harmless only because both refresh
  // methods set refreshing_.
  connect(planTable_, &QTableWidget::itemChanged, this, &SPEditorController::keyCellEdited);
  connect(specialTable_, &QTableWidget::itemChanged, this, &SPEditorController::specialCellEdited);

  // Opening: the names of KeyMaps, then the scheme in use.
  const std::string active = context.config.inputPlanName();
  // Comes before the widgets are filled, since the list, the boot key and the cells below are all
  // read from the model.
  model_.open(active);
  for (const std::string& name : model_.spList()) fileList_->addItem(QString::fromStdString(name));
  // Adding the first item makes it current, so the box has to be set afterwards. It is editable
  // and therefore shows the active name even when the list lacks it.
  fileList_->setCurrentText(QString::fromStdString(active));
  bootField_->setText(QString::fromStdString(model_.bootButton()));
  refreshKeyTable();
  refreshSpecialTable();
  // Once the sheet is up: the warning is a sheet on it.
  QTimer::singleShot(0, this, &SPEditorController::warnOfLoadProblem);
}

void SPEditorController::warnOfLoadProblem() {
  // An empty problem text means that the scheme was read, and nothing is shown.
  if (model_.loadProblem().empty()) return;
  showAlert(QStringLiteral("方案“%1”读不出来，编辑器里是空白方案").arg(QString::fromStdString(model_.mapName())),
            QString::fromStdString(model_.loadProblem()) +
                QStringLiteral("\n\n保存时原文件会改名留在原处（名字后加 .bad 和时间），不会被覆盖。"));
}

// Each setItem() deletes the item it replaces, so item pointers obtained before a refresh must not
// be used after it.
void SPEditorController::refreshKeyTable() {
  refreshing_ = true;
  for (int r = 0; r < Model::kKeyRows; ++r) {
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(model_.keyCell(r, c)));
      // The key column names the rows and stays read-only; only the initials and finals can be
      // edited.
      if (c == Model::keyColumn) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      planTable_->setItem(r, c, item);
    }
  }
  refreshing_ = false;
}

void SPEditorController::refreshSpecialTable() {
  refreshing_ = true;
  const int rows = model_.specialRowCount();
  // The row count is the model's, so this one refill serves added, deleted and re-sorted rows
  // alike.
  specialTable_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 2; ++c) {
      specialTable_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(model_.specialCell(r, c))));
    }
  }
  refreshing_ = false;
}

void SPEditorController::keyCellEdited(QTableWidgetItem* item) {
  if (refreshing_ || !item) return;
  model_.editKeyCell(item->row(), item->column(), item->text().toStdString());
  refreshing_ = true;
  // Shows the value as the model holds it, which may differ from what was typed. setText() raises
  // itemChanged again, and without refreshing_ the handler would call itself. Changing the item in
  // place keeps the pointer valid.
  item->setText(QString::fromStdString(model_.keyCell(item->row(), item->column())));
  refreshing_ = false;
}

void SPEditorController::specialCellEdited(QTableWidgetItem* item) {
  if (refreshing_ || !item) return;
  // Row, column and text are read before the refresh, which replaces the item. The whole table is
  // refilled because a changed code can move its row.
  const Model::Edit edit = model_.editSpecialCell(item->row(), item->column(), item->text().toStdString());
  refreshSpecialTable();
  // By now the refresh has put the old code back; the alert explains the refusal and needs no
  // answer handler.
  if (edit == Model::Edit::duplicateCode) {
    AlertSpec alert;
    alert.style = AlertStyle::critical;
    alert.message = qText(Model::kDuplicateCodeMessage);
    alert.informative = qText(Model::kDuplicateCodeInformative);
    alert.buttons = {qText(Model::kDuplicateCodeButton)};
    context_.dialogs.beginSheet(this, alert, {});
  }
}

void SPEditorController::clearAll() {
  model_.resetToNewScheme();
  bootField_->clear();
  // Saving takes its name from the box, so the new scheme's name has to stand there too.
  fileList_->setCurrentText(qText(Model::kNewSchemeName));
  refreshKeyTable();
  refreshSpecialTable();
}

void SPEditorController::reload() {
  model_.reloadSelectedScheme(fileList_->currentText().toStdString());
  bootField_->setText(QString::fromStdString(model_.bootButton()));
  refreshKeyTable();
  refreshSpecialTable();
  // Called directly, without the timer of the constructor, because the sheet is already up. It
  // comes last, once the tables show the blank scheme the warning speaks of.
  warnOfLoadProblem();
}

void SPEditorController::spAdd() {
  model_.addSpecialRow();
  refreshSpecialTable();
}

void SPEditorController::spDel() {
  std::set<int> rows;
  // The selection lists cells, not rows: with rows 1 and 3 selected it gives 1, 1, 3, 3, and the
  // set reduces this to 1, 3 in ascending order.
  for (const QModelIndex& index : specialTable_->selectionModel()->selectedIndexes()) rows.insert(index.row());
  model_.deleteSpecialRows(std::vector<int>(rows.begin(), rows.end()));
  refreshSpecialTable();
}

void SPEditorController::bootButtonChanged() {
  // The model returns the text to show, so a refused entry is replaced by the key that was valid
  // before.
  bootField_->setText(QString::fromStdString(model_.checkBootKey(bootField_->text().toStdString())));
}

void SPEditorController::showAlert(const QString& message, const QString& informative) {
  beginNotice(context_.dialogs, this, message, informative, AlertStyle::warning);
}

void SPEditorController::save() { saveAs(fileList_->currentText()); }

void SPEditorController::saveAs(const QString& name) {
  // Set before the attempt, so that a name from the question below stays in the box even if this
  // save fails.
  fileList_->setCurrentText(name);
  // The boot key is read straight from the field, so a save does not depend on editingFinished
  // having been raised.
  const auto result = model_.save(bootField_->text().toStdString(), name.toStdString());
  using Kind = Model::SaveResult::Kind;
  switch (result.kind) {
    case Kind::saved:
      // Closing comes first: receivers of schemeSaved find the sheet already accepted.
      accept();
      emit schemeSaved(name);
      return;
    case Kind::noName:
      // A missing name ends the attempt without an alert, and the sheet stays open.
      return;
    case Kind::builtInName:
      askForAnotherName(name, QString::fromStdString(result.suggestedName));
      return;
    case Kind::badValue:
    case Kind::refusedName:
    case Kind::writeFailed:
      // The sheet stays open with the edits in place, so the user can correct the value or the
      // name and save again.
      showAlert(QStringLiteral("方案没有保存"), QString::fromStdString(result.error));
      return;
  }
}

void SPEditorController::askForAnotherName(const QString& builtIn, const QString& suggestion) {
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  alert.message = QStringLiteral("“%1”是内置方案").arg(builtIn);
  alert.informative = QStringLiteral("内置方案的文件会被恢复成原样，修改不能保存在它的名下。请把修改后的方案另存为：");
  alert.buttons = {QStringLiteral("另存"), QStringLiteral("取消")};
  alert.hasTextField = true;
  alert.fieldText = suggestion;
  // The answer arrives after this method has returned, possibly when the editor is gone. The
  // guarded pointer is then null, where a captured this would dangle.
  QPointer<SPEditorController> self(this);
  context_.dialogs.beginSheet(this, alert, [self](const AlertAnswer& answer) {
    // Button 0 is "另存"; any other answer leaves the editor as it was.
    if (!self || answer.button != 0) return;
    // Passes through all the checks again: another built-in name brings the question back, and an
    // answer of blanks is trimmed to nothing and ends as noName.
    self->saveAs(answer.text.trimmed());
  });
}

}  // namespace zanvo::setting
