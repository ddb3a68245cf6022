/*
 * Edits a list of text pairs held as two parallel vectors, where one index is one row. The model's
 * callbacks read the vectors for the cells and bring finished edits back through setCell. Adding,
 * removing and storing first commit the cell still being edited, and the model is reloaded once
 * the number of rows has changed. Closing goes through donePressed, which folds the rows into a
 * dictionary, hands it to the parent sheet and has that sheet save it.
 */
#include "ZanvoMac3Setting/editors/boot_button_prefix_controller.h"

#include <map>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"
#include "ZanvoMac3Setting/editors/list_table_model.h"

namespace zanvo::setting {
namespace {

// A small square button with the theme's icon, or its fallback title.
QPushButton* squareButton(QWidget* parent, const char* iconName, const char* fallback) {
  auto* button = new QPushButton(parent);
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(iconName));
  if (icon.isNull()) {
    button->setText(QString::fromUtf8(fallback));
  } else {
    button->setIcon(icon);
  }
  button->setFixedSize(30, 24);
  // Push buttons in a QDialog are auto-default, so Return would press "+" or "-" when one has the
  // focus; this leaves Return to "完成".
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The vectors are declared before model_, and model_ before tableView_, so the callbacks and the
// table find what they need while the initializers run.
BootButtonPrefixController::BootButtonPrefixController(std::string prefixKey,
                                                       const tables::BootButtonMap::Prefixes& pairs,
                                                       BootButtonsController* parentController,
                                                       QWidget* parentWidget)
    : QDialog(parentWidget),
      prefixKey_(std::move(prefixKey)),
      parentController_(parentController),
      model_(new ListTableModel({QStringLiteral("前缀"), QStringLiteral("内容")},
                                {.rows = [this] { return static_cast<int>(configKeys_.size()); },
                                 .cell =
                                     [this](int row, int column) {
                                       const auto& list = column == keyColumn ? configKeys_ : configValues_;
                                       return QString::fromStdString(list[row]);
                                     },
                                 .edited = [this](int row, int column,
                                                  const QString& text) { setCell(row, column, text); },
                                 .editable = [](int) { return true; }},
                                this)),
      tableView_(makeListTable(this, model_)),
      doneButton_(new QPushButton(QStringLiteral("完成"), this)) {
  for (const auto& [prefix, line] : pairs) {
    configKeys_.push_back(prefix);
    configValues_.push_back(line);
  }
  // The model was made while the vectors were empty, so it has to be told of the rows just filled
  // in.
  model_->reload();

  setWindowTitle(QString::fromStdString(prefixKey_));
  resize(400, 300);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setShowGrid(true);
  tableView_->setGridStyle(Qt::SolidLine);
  // Without the stretch the second column keeps its 240; with the 100 of the first that makes 340,
  // inside the 360 that the side margins leave of 400.
  tableView_->horizontalHeader()->setStretchLastSection(false);
  tableView_->horizontalHeader()->resizeSection(keyColumn, 100);
  tableView_->horizontalHeader()->resizeSection(valueColumn, 240);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 15);
  layout->setSpacing(11);
  layout->addWidget(tableView_, 1);
  auto* add = squareButton(this, "list-add", "+");
  auto* remove = squareButton(this, "list-remove", "-");
  doneButton_->setFixedSize(60, 24);
  doneButton_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(doneButton_);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, &BootButtonPrefixController::addPrefix);
  connect(remove, &QPushButton::clicked, this, &BootButtonPrefixController::removePrefix);
  connect(doneButton_, &QPushButton::clicked, this, &BootButtonPrefixController::donePressed);
}

// Stores a finished edit in the vector of its column. One check against configKeys_ covers both
// vectors, since they have the same length.
void BootButtonPrefixController::setCell(int row, int column, const QString& text) {
  if (row < 0 || row >= static_cast<int>(configKeys_.size())) return;
  (column == keyColumn ? configKeys_ : configValues_)[row] = text.toStdString();
}

void BootButtonPrefixController::addPrefix() {
  // The open edit belongs to a row of the present list, so it is stored before the rows change.
  commitOpenEdit(tableView_);
  configKeys_.emplace_back();
  configValues_.emplace_back();
  model_->reload();
  // Looked up after the reload, so that it names the new row: with three rows now, row 2.
  const QModelIndex last = model_->index(static_cast<int>(configKeys_.size()) - 1, keyColumn);
  tableView_->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  tableView_->setCurrentIndex(last);
  tableView_->edit(last);
}

void BootButtonPrefixController::removePrefix() {
  commitOpenEdit(tableView_);
  const QList<int> rows = selectedRows(tableView_);
  if (rows.isEmpty()) return;
  const int row = rows.front();
  if (row >= static_cast<int>(configKeys_.size())) return;
  // Both vectors lose the same index, or the later prefixes would be paired with their neighbours'
  // lines.
  configKeys_.erase(configKeys_.begin() + row);
  configValues_.erase(configValues_.begin() + row);
  model_->reload();
}

// The rows (同, A), (empty, x), (同, B) give the single pair (同, B), as the second assignment
// overwrites the first. The pairs come out in the map's order of prefixes, not in row order.
tables::BootButtonMap::Prefixes BootButtonPrefixController::prefixes() const {
  std::map<std::string, std::string> pairs;
  for (size_t i = 0; i < configKeys_.size(); ++i) {
    if (!configKeys_[i].empty()) pairs[configKeys_[i]] = configValues_[i];
  }
  return {pairs.begin(), pairs.end()};
}

void BootButtonPrefixController::donePressed() {
  commitOpenEdit(tableView_);
  if (parentController_) {
    // The pairs go in first, because the parent's saveConfig writes the map that setPrefixes
    // changes. An empty dictionary is handed over too, which is how removed rows reach the file.
    parentController_->setPrefixes(prefixKey_, prefixes());
    parentController_->saveConfig();
  }
  // accept() does not lead back to reject(), so Escape runs donePressed once and does not loop.
  accept();
}

void BootButtonPrefixController::reject() { donePressed(); }

// The dialog's own destructor hides it, and the table then asks the model
// for cells through callbacks that read this object's members, gone by then.
BootButtonPrefixController::~BootButtonPrefixController() { tableView_->setModel(nullptr); }

}  // namespace zanvo::setting
