// Labels in cell widgets of a table follow its selection. The view paints
// the highlight under a selected row, but a cell widget's labels keep their
// own colours: dark text on the accent. followSelection draws them in the
// selection's text colour while their row is selected, and otherwise in
// their resting role (setRestingRole; QPalette::Text when none is set).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_CELL_SELECTION_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_CELL_SELECTION_H_

#include <QPalette>

class QLabel;
class QTableWidget;

namespace zanvo::setting {

// The role `label` takes outside a selection (secondary text, say).
void setRestingRole(QLabel* label, QPalette::ColorRole role);
// Gives the labels of `table`'s cell widgets their colours now.
void followSelection(QTableWidget* table);
// followSelection now and at every change of the table's selection; cell
// widgets set later need a followSelection of their own.
void keepFollowingSelection(QTableWidget* table);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_CELL_SELECTION_H_
