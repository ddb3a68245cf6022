#include "ZanvoMac3Setting/editors/list_table_model.h"

#include <set>

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace zanvo::setting {

ListTableModel::ListTableModel(QStringList headers, Source source, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), source_(std::move(source)) {
  shownRows_ = source_.rows();
}

void ListTableModel::reload() {
  if (!source_.rows) return;
  const int rows = source_.rows();
  if (rows != shownRows_) {
    beginResetModel();
    shownRows_ = rows;
    endResetModel();
    return;
  }
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void ListTableModel::detach() {
  beginResetModel();
  source_ = {};
  shownRows_ = 0;
  endResetModel();
}

int ListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int ListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  if (!source_.rows || index.row() >= source_.rows()) return QString();
  if (role == Qt::DisplayRole && source_.shown) return source_.shown(index.row(), index.column());
  return source_.cell(index.row(), index.column());
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size()) {
    return headers_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && source_.editable && source_.editable(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool ListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !source_.edited) return false;
  if (value.typeId() != QMetaType::QString) return false;
  source_.edited(index.row(), index.column(), value.toString());
  return true;
}

ListTableView::ListTableView(QWidget* parent, ListTableModel* model) : QTableView(parent) {
  setModel(model);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setAlternatingRowColors(true);
}

void ListTableView::commitOpenEdit() {
  if (state() != EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) return;
  QAbstractItemDelegate* delegate = itemDelegateForIndex(currentIndex());
  emit delegate->commitData(editor);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void commitOpenEdit(QTableView* view) {
  if (auto* list = dynamic_cast<ListTableView*>(view)) list->commitOpenEdit();
}

QList<int> selectedRows(const QAbstractItemView* view) {
  std::set<int> rows;
  if (const QItemSelectionModel* selection = view->selectionModel()) {
    for (const QModelIndex& index : selection->selectedIndexes()) rows.insert(index.row());
  }
  return QList<int>(rows.begin(), rows.end());
}

}  // namespace zanvo::setting
