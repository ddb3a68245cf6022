// Small builders the panes and sheets share for their controls.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_PANE_WIDGETS_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_PANE_WIDGETS_H_

#include <initializer_list>
#include <string_view>

#include <QString>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/panes/bindable.h"

class QCheckBox;
class QPushButton;
class QWidget;

namespace zanvo::setting {

inline QString qText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The widgets side by side, left-aligned.
QWidget* widgetRow(QWidget* parent, std::initializer_list<QWidget*> widgets);
// A check box bound to `property`.
QCheckBox* boundCheckBox(QWidget* parent, const char* title, Bindable<bool>& property);
// A "?" button that shows `text` in `popOver` below itself.
QPushButton* helpButton(QWidget* parent, PopOver& popOver, std::string_view text);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_PANE_WIDGETS_H_
