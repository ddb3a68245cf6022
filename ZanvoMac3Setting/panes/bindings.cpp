/*
 * Connects widgets to Bindable properties in both directions. Each binding has a show function
 * that copies the property into the widget; it runs once at binding time and again on each
 * announcement. In the other direction a user's change calls set(), which stores the value and
 * announces it, so show runs again and the widget ends up with the value really in force.
 * Properties are captured by reference and must outlive the widgets' use of them. Widgets may go
 * first: observers are not removed, so show checks a QPointer before touching its widget.
 */
#include "ZanvoMac3Setting/panes/bindings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <memory>
#include <utility>

namespace zanvo::setting {

QStringList toQStringList(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

void onUserCheck(QAbstractButton* button, std::function<void(bool)> act) {
  // A click toggles between its press and its clicked signal; its clicked
  // then adds nothing.
  auto toggledSincePress = std::make_shared<bool>(false);
  // Both handlers below share one callable, so any state it carries is not split between two
  // copies.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(act));
  // A toggle without a press, such as setChecked(), leaves the flag true. Unless it is reset here,
  // a later click that changes nothing would be taken for one already reported.
  QObject::connect(button, &QAbstractButton::pressed, button, [toggledSincePress] { *toggledSincePress = false; });
  QObject::connect(button, &QAbstractButton::toggled, button, [toggledSincePress, shared](bool checked) {
    *toggledSincePress = true;
    (*shared)(checked);
  });
  QObject::connect(button, &QAbstractButton::clicked, button, [toggledSincePress, shared](bool checked) {
    // Reached with the flag still false when the checked button of an exclusive group is clicked:
    // no toggled signal came, so the action runs from here, with checked true.
    if (!*toggledSincePress) (*shared)(checked);
  });
}

void onUserChoice(QButtonGroup* group, std::function<void(int)> act) {
  // Per button, not the group's signals: a blocked button blocks its own
  // signals only, and the program shows a choice with the button blocked.
  // The button the choice unchecks says so unblocked, and is passed over.
  auto shared = std::make_shared<std::function<void(int)>>(std::move(act));
  // The buttons can outlive the group, so the group is checked before it is asked for an id. The
  // button itself needs no guard, since its connections end with it.
  QPointer<QButtonGroup> guard(group);
  for (QAbstractButton* button : group->buttons()) {
    onUserCheck(button, [guard, button, shared](bool checked) {
      if (checked && guard) (*shared)(guard->id(button));
    });
  }
}

void bindCheckBox(QAbstractButton* box, Bindable<bool>& property) {
  box->setCheckable(true);
  QPointer<QAbstractButton> guard(box);
  auto show = [guard, &property] {
    if (!guard) return;
    QSignalBlocker block(guard);
    guard->setChecked(property.get());
  };
  // Shown before the user handler is connected, so the first value is not stored back.
  show();
  property.observe(show);
  onUserCheck(box, [&property](bool checked) { property.set(checked); });
}

void bindEnabled(QWidget* widget, Bindable<bool>& property) {
  QPointer<QWidget> guard(widget);
  // One way only: the widget follows the property and never writes to it.
  auto show = [guard, &property] {
    if (guard) guard->setEnabled(property.get());
  };
  show();
  property.observe(show);
}

void bindVisible(QWidget* widget, Bindable<bool>& property) {
  QPointer<QWidget> guard(widget);
  auto show = [guard, &property] {
    if (guard) guard->setVisible(property.get());
  };
  show();
  property.observe(show);
}

void bindButtonGroup(QButtonGroup* group, Bindable<int>& property) {
  QPointer<QButtonGroup> guard(group);
  auto show = [guard, &property] {
    if (!guard) return;
    // A value that matches no button's id leaves the present choice as it is.
    if (QAbstractButton* button = guard->button(property.get())) {
      QSignalBlocker block(button);
      button->setChecked(true);
    }
  };
  show();
  property.observe(show);
  onUserChoice(group, [&property](int id) { property.set(id); });
}

namespace {

// Rebuilds the list only if the items differ. Clearing and refilling moves the current index, so
// the callers set the index afterwards, with signals blocked.
void fill(QComboBox* combo, const QStringList& items) {
  QStringList now;
  for (int i = 0; i < combo->count(); ++i) now << combo->itemText(i);
  if (now == items) return;
  combo->clear();
  combo->addItems(items);
}

}  // namespace

void bindComboIndex(QComboBox* combo, Bindable<int>& property, const QStringList& items) {
  combo->addItems(items);
  QPointer<QComboBox> guard(combo);
  auto show = [guard, &property] {
    if (!guard) return;
    QSignalBlocker block(guard);
    guard->setCurrentIndex(property.get());
  };
  show();
  property.observe(show);
  // activated comes only from the user's choice, not from setCurrentIndex(), so showing a value
  // cannot store it.
  QObject::connect(combo, &QComboBox::activated, combo, [&property](int index) { property.set(index); });
}

void bindComboIndex(QComboBox* combo, Bindable<int>& property, Bindable<std::vector<std::string>>& items) {
  QPointer<QComboBox> guard(combo);
  auto show = [guard, &property, &items] {
    if (!guard) return;
    QSignalBlocker block(guard);
    fill(guard, toQStringList(items.get()));
    guard->setCurrentIndex(property.get());
  };
  show();
  property.observe(show);
  // Either property can change alone, so both run the same show: new items need the index applied
  // again.
  items.observe(show);
  QObject::connect(combo, &QComboBox::activated, combo, [&property](int index) { property.set(index); });
}

void bindComboText(QComboBox* combo, Bindable<std::string>& property, Bindable<std::vector<std::string>>& items) {
  QPointer<QComboBox> guard(combo);
  auto show = [guard, &property, &items] {
    if (!guard) return;
    QSignalBlocker block(guard);
    fill(guard, toQStringList(items.get()));
    const QString value = QString::fromStdString(property.get());
    // findText() gives -1 for a text not in the list. With items A and B and the value C, the
    // placeholder becomes C and the index -1, so the box shows C without offering it as an item.
    const int index = guard->findText(value);
    guard->setPlaceholderText(index < 0 ? value : QString());
    guard->setCurrentIndex(index);
  };
  show();
  property.observe(show);
  items.observe(show);
  QObject::connect(combo, &QComboBox::activated, combo,
                   [guard, &property](int index) { property.set(guard->itemText(index).toStdString()); });
}

// Typing sets the modified mark and setText() clears it, so a field that merely has the focus does
// not count as being edited.
bool isBeingEdited(const QLineEdit* field) { return field->hasFocus() && field->isModified(); }

void bindLineEdit(QLineEdit* field, Bindable<std::string>& property) {
  QPointer<QLineEdit> guard(field);
  auto show = [guard, &property] {
    if (!guard || isBeingEdited(guard)) return;
    QSignalBlocker block(guard);
    guard->setText(QString::fromStdString(property.get()));
  };
  show();
  property.observe(show);
  QObject::connect(field, &QLineEdit::editingFinished, field, [guard, &property] {
    // Must come before set(). After Return the field still has the focus, and with the mark left
    // on, the announcement inside set() would take the field as being edited and skip showing the
    // value the setter settled on.
    guard->setModified(false);
    property.set(guard->text().toStdString());
  });
}

}  // namespace zanvo::setting
