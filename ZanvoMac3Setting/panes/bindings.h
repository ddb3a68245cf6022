// Bindings of a pane's controls to its model's properties: a control shows
// the property's value, writes it when the user changes the control, and
// shows it again whenever the property is announced.
//
// The program shows a value with the control's signals blocked; whatever
// changes a control with its signals free is the user's (a click, the
// keyboard, a screen reader's Toggle), and is stored.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_BINDINGS_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_BINDINGS_H_

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "ZanvoMac3Setting/panes/bindable.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace zanvo::setting {

QStringList toQStringList(const std::vector<std::string>& list);

// Runs `act` with the checked state each time the user checks or unchecks
// `button`, by whatever means, once; also on a click that leaves it as it
// was (the checked button of an exclusive group), as a click always does.
// A change made with the button's signals blocked runs nothing.
void onUserCheck(QAbstractButton* button, std::function<void(bool checked)> act);
// Runs `act` with the id of the button the user checks in the exclusive
// `group`, by the same rules; the buttons are in the group already.
void onUserChoice(QButtonGroup* group, std::function<void(int id)> act);

// Checked follows the property; the user's check stores it.
void bindCheckBox(QAbstractButton* box, Bindable<bool>& property);
// Enabled follows the property.
void bindEnabled(QWidget* widget, Bindable<bool>& property);
// Visible follows the property.
void bindVisible(QWidget* widget, Bindable<bool>& property);
// The checked button's id follows the property; the user's choice stores
// its id. The group is exclusive, its buttons in it already.
void bindButtonGroup(QButtonGroup* group, Bindable<int>& property);
// The current index follows the property; the items are fixed or follow
// `items`.
void bindComboIndex(QComboBox* combo, Bindable<int>& property, const QStringList& items);
void bindComboIndex(QComboBox* combo, Bindable<int>& property, Bindable<std::vector<std::string>>& items);
// The current text follows the property (a text not among the items shows
// as the placeholder); choosing an item stores its text.
void bindComboText(QComboBox* combo, Bindable<std::string>& property, Bindable<std::vector<std::string>>& items);
// The text follows the property, except while the user is typing in the
// field (focused and changed since shown): a change heard then does not
// wipe out the typing. Ending an edit stores it.
void bindLineEdit(QLineEdit* field, Bindable<std::string>& property);
// Whether the user is typing in `field`.
bool isBeingEdited(const QLineEdit* field);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_BINDINGS_H_
