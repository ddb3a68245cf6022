/*
 * Recolours the labels inside a table's cell widgets by walking every cell and asking the
 * selection model about its index. The resting role travels with each label as a dynamic property,
 * so no separate table of labels is kept.
 */
#include "ZanvoMac3Setting/shell/cell_selection.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableWidget>

namespace zanvo::setting {
namespace {

constexpr const char* kRestingRole = "zanvoRestingRole";

}  // namespace

void setRestingRole(QLabel* label, QPalette::ColorRole role) {
  label->setProperty(kRestingRole, static_cast<int>(role));
  // Applies even in a selected row, until the next followSelection.
  label->setForegroundRole(role);
}

void followSelection(QTableWidget* table) {
  QItemSelectionModel* selection = table->selectionModel();
  for (int row = 0; row < table->rowCount(); ++row) {
    for (int column = 0; column < table->columnCount(); ++column) {
      QWidget* cell = table->cellWidget(row, column);
      if (!cell) continue;
      const bool selected = selection && selection->isSelected(table->model()->index(row, column));
      for (QLabel* label : cell->findChildren<QLabel*>()) {
        const QVariant resting = label->property(kRestingRole);
        // Validity is tested because an unset property would read as 0, which is itself a role,
        // WindowText.
        label->setForegroundRole(selected          ? QPalette::HighlightedText
                                 : resting.isValid() ? static_cast<QPalette::ColorRole>(resting.toInt())
                                                     : QPalette::Text);
      }
    }
  }
}

void keepFollowingSelection(QTableWidget* table) {
  // Bound to the selection model of this moment; a model set on the table later is not followed.
  QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                   [table] { followSelection(table); });
  followSelection(table);
}

}  // namespace zanvo::setting
