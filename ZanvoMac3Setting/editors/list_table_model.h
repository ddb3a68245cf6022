// ListTableModel: the table model of the list editors, a thin adapter that
// asks its editor for everything: the number of rows, each cell's text and
// which columns are editable. A finished cell edit goes to the editor's
// `edited` callback, also when the text did not change (confirming a cell
// stores it again); the model keeps no data of its own, so the editor shows
// its change by calling reload().
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_TABLE_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_TABLE_MODEL_H_

#include <functional>

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

namespace zanvo::setting {

class ListTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Source {
    std::function<int()> rows;
    std::function<QString(int row, int column)> cell;
    std::function<void(int row, int column, const QString& text)> edited;
    std::function<bool(int column)> editable;
    // How a cell reads when it is not being edited; the cell's text when
    // not given.
    std::function<QString(int row, int column)> shown;
  };

  ListTableModel(QStringList headers, Source source, QObject* parent);

  // Shows the editor's data again: the rows that were there repaint; a
  // changed row count resets the table (and its selection).
  void reload();
  // Forgets the editor: from now on the table is empty and asks nothing.
  // Editors call it first in their destructor, since their views still
  // repaint while the dialog base hides them, after the editor's own
  // members are gone.
  void detach();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  QStringList headers_;
  Source source_;
  int shownRows_ = 0;
};

// The table view of the list editors: whole rows selected, edited by a
// double click or the edit key, alternating rows, no row numbers, the last
// column stretched.
class ListTableView final : public QTableView {
 public:
  ListTableView(QWidget* parent, ListTableModel* model);

  // Ends the edit open in the view, storing its text as a finished edit
  // does; nothing when no cell is being edited.
  void commitOpenEdit();
};

inline ListTableView* makeListTable(QWidget* parent, ListTableModel* model) { return new ListTableView(parent, model); }

// ListTableView::commitOpenEdit for a view that is one; nothing otherwise.
void commitOpenEdit(QTableView* view);

// The rows selected in `view`, ascending.
QList<int> selectedRows(const QAbstractItemView* view);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_TABLE_MODEL_H_
