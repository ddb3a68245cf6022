#include "tables/custom_phrase_model.h"

#include <algorithm>

#include "tables/phrase_text.h"

namespace zanvo::tables {

CustomPhraseModel::CustomPhraseModel(ModelManager& manager, AppConfigManager& config, QObject* parent)
    : QAbstractTableModel(parent), manager_(manager), config_(config) {}

void CustomPhraseModel::load() {
  manager_.open();
  setRows(manager_.allCodes());
}

void CustomPhraseModel::setRows(std::vector<CodeTable> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

CustomPhraseModel::CellEdit CustomPhraseModel::editCell(int row, int column, const std::string& text) {
  CellEdit edit;
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return edit;
  CodeTable copy = rows_[row];
  switch (column) {
    case codeColumn:
    case tableColumn: {
      std::string& field = column == codeColumn ? copy.code : copy.table;
      if (text.empty()) {
        edit.shown = field;
      } else {
        field = text;
        edit.changed = true;
        edit.shown = text;
      }
      break;
    }
    case weightColumn: {
      double weight = 0;
      if (isNumberText(text, &weight)) {
        copy.weight = weight;
        edit.changed = true;
      }
      edit.shown = weightText(copy.weight);
      break;
    }
    default:
      return edit;
  }
  rows_[row] = copy;
  // A refused weight writes the unchanged row again; an empty text writes
  // nothing.
  if (!text.empty()) {
    manager_.updateCode(copy);
    edit.written = true;
  }
  emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
  return edit;
}

int CustomPhraseModel::addRow(const std::optional<std::string>& clipboardText) {
  const int at = static_cast<int>(rows_.size());
  CodeTable row;
  row.code = kNewCode;
  row.table = clipboardText && !clipboardText->empty() ? *clipboardText : std::string(kNewText);
  beginInsertRows({}, at, at);
  rows_.push_back(row);
  endInsertRows();
  manager_.insertCode(row);
  rows_.back() = row;
  return at;
}

void CustomPhraseModel::deleteRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<CodeTable> doomed;
  for (int r : rows) {
    if (r >= 0 && static_cast<size_t>(r) < rows_.size()) doomed.push_back(rows_[r]);
  }
  manager_.deleteCodes(doomed);
  setRows(manager_.allCodes());
}

bool CustomPhraseModel::textReplacementOn() const { return !config_.stopTextReplacement(); }

void CustomPhraseModel::switchTextReplacement(bool on) {
  config_.setStopTextReplacement(!on);
  config_.saveConfig();
}

int CustomPhraseModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CustomPhraseModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant CustomPhraseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
  if (role == Qt::TextAlignmentRole && index.column() == weightColumn) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const CodeTable& row = rows_[index.row()];
  switch (index.column()) {
    case codeColumn:
      return QString::fromStdString(row.code);
    case tableColumn:
      return QString::fromStdString(row.table);
    case weightColumn:
      return QString::fromStdString(weightText(row.weight));
    default:
      return {};
  }
}

QVariant CustomPhraseModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case codeColumn:
      return QStringLiteral("编码");
    case tableColumn:
      return QStringLiteral("词条");
    case weightColumn:
      return QStringLiteral("权重");
    default:
      return {};
  }
}

Qt::ItemFlags CustomPhraseModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool CustomPhraseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  return editCell(index.row(), index.column(), value.toString().toStdString()).changed;
}

void CustomPhraseModel::sort(int /*column*/, Qt::SortOrder order) {
  // The direction is kept for the header; the rows stay in database order.
  sortingAscending_ = order == Qt::AscendingOrder;
  emit layoutChanged();
}

}  // namespace zanvo::tables
