// WheelGuard: a mouse wheel turned over a window scrolls it; it changes a
// value (a slider, a spin box, a drop-down list, a tab bar's tab) only once
// the user has given that control the focus (a click, Tab).
//
// Installed on the application, it sees every widget of the program, panes,
// editors and sheets alike:
//   - as a value control is polished, its focus policy loses the wheel
//     (Qt::StrongFocus for Qt::WheelFocus), so turning the wheel over it does
//     not give it the focus either;
//   - a wheel event for a value control without the focus is handed to the
//     nearest scroll area around it (which scrolls, or does nothing when
//     everything shows) and never reaches the control.
// Scroll bars, lists and tables keep their own wheel.
//
// Thread-safety: main thread only. One per application; it removes itself
// when it goes.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_WHEEL_GUARD_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_WHEEL_GUARD_H_

#include <QObject>

class QWidget;

namespace zanvo::setting {

class WheelGuard : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the running application.
  WheelGuard();
  ~WheelGuard() override;
  WheelGuard(const WheelGuard&) = delete;
  WheelGuard& operator=(const WheelGuard&) = delete;

  // A control whose value the wheel would change.
  static bool changesByWheel(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_WHEEL_GUARD_H_
