#include "tables/custom_phrase_model.h"

#include <QPointer>
#include <algorithm>

#include "tables/phrase_text.h"

namespace zanvo::tables {

CustomPhraseModel::CustomPhraseModel(ModelManager& manager, AppConfigManager& config, QObject* parent)
    : QAbstractTableModel(parent), manager_(manager), config_(config) {}

void CustomPhraseModel::load() {
  manager_.open();
  setRows(manager_.allCodes());
}

namespace {

bool isDraftRow(const CodeTable& row) { return row.rowid <= 0; }

// Whether a draft is the user's own: then it may be written.
bool isComplete(const CodeTable& row) {
  return row.code != CustomPhraseModel::kNewCode && row.table != CustomPhraseModel::kNewText;
}

}  // namespace

void CustomPhraseModel::setRows(std::vector<CodeTable> rows) {
  // Drafts are the list's alone: they stay below the rows read again.
  for (CodeTable& row : rows_) {
    if (isDraftRow(row)) rows.push_back(std::move(row));
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

bool CustomPhraseModel::isDraft(int row) const {
  return row >= 0 && static_cast<size_t>(row) < rows_.size() && isDraftRow(rows_[row]);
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
  // A refused weight writes the unchanged row again; an empty text writes
  // nothing. A draft is written once it is complete.
  const bool write = isDraftRow(copy) ? edit.changed && isComplete(copy) : !text.empty();
  if (!write) {
    rows_[row] = copy;
    emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
    return edit;
  }
  edit.written = store(copy);
  if (!edit.written && !isDraftRow(copy)) {
    // The row stays as custom.db holds it.
    const CodeTable& kept = rows_[row];
    edit.changed = false;
    edit.shown = column == weightColumn ? weightText(kept.weight) : column == codeColumn ? kept.code : kept.table;
  }
  return edit;
}

int CustomPhraseModel::indexOf(int64_t rowid) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].rowid == rowid) return static_cast<int>(i);
  }
  return -1;
}

bool CustomPhraseModel::store(const CodeTable& intended) {
  const int at = indexOf(intended.rowid);
  if (at < 0) return false;  // gone meanwhile
  const bool draft = isDraftRow(intended);
  CodeTable written = intended;
  const WriteResult result = draft ? manager_.insertCode(written) : manager_.updateCode(written);
  if (result) {
    unsaved_.erase(intended.rowid);
    rows_[at] = written;
  } else if (draft) {
    // The user's text stays in the list, drawn as not saved.
    unsaved_.insert(intended.rowid);
    rows_[at] = intended;
  }
  emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
  if (!result) {
    QPointer<CustomPhraseModel> self(this);
    report(draft ? PhraseStep::add : PhraseStep::edit, result, [self, intended] {
      if (self) self->store(intended);
    });
  }
  return static_cast<bool>(result);
}

void CustomPhraseModel::report(PhraseStep step, WriteResult result, std::function<void()> retry) {
  if (failed_) failed_(PhraseStoreFailure{step, std::move(result), std::move(retry)});
}

int CustomPhraseModel::addRow(const std::optional<std::string>& clipboardText) {
  const int at = static_cast<int>(rows_.size());
  CodeTable row;
  row.code = kNewCode;
  row.table = clipboardText && !clipboardText->empty() ? *clipboardText : std::string(kNewText);
  row.rowid = nextDraftId_--;
  beginInsertRows({}, at, at);
  rows_.push_back(row);
  endInsertRows();
  return at;
}

void CustomPhraseModel::deleteRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<CodeTable> doomed;
  for (int r : rows) {
    if (r >= 0 && static_cast<size_t>(r) < rows_.size() && !isDraftRow(rows_[r])) doomed.push_back(rows_[r]);
  }
  // Drafts that go were never stored; the others stay in the list.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    if (isDraft(*r)) {
      unsaved_.erase(rows_[*r].rowid);
      rows_.erase(rows_.begin() + *r);
    }
  }
  deleteStored(doomed);
}

void CustomPhraseModel::deleteStored(const std::vector<CodeTable>& doomed) {
  const WriteResult result = manager_.deleteCodes(doomed);
  setRows(manager_.allCodes());
  if (!result) {
    QPointer<CustomPhraseModel> self(this);
    report(PhraseStep::remove, result, [self, doomed] {
      if (self) self->deleteStored(doomed);
    });
  }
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
  const CodeTable& row = rows_[index.row()];
  if (role == kPlaceholderRole) {
    if (!isDraftRow(row)) return false;
    return (index.column() == codeColumn && row.code == kNewCode) ||
           (index.column() == tableColumn && row.table == kNewText);
  }
  const bool unsaved = isDraftRow(row) && unsaved_.count(row.rowid) > 0;
  if (role == kUnsavedRole) return unsaved;
  if (role == Qt::ToolTipRole && unsaved) return QString::fromUtf8(kUnsavedTip.data(), kUnsavedTip.size());
  if (role == Qt::ToolTipRole && isDraftRow(row)) return QString::fromUtf8(kDraftTip.data(), kDraftTip.size());
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // A placeholder is shown, but the editor starts empty.
  if (role == Qt::EditRole && data(index, kPlaceholderRole).toBool()) return QString();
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
