// ShortcutRecorder: the field in which the user presses a keyboard shortcut
// for one action of the input method, over a QKeySequenceEdit: it keeps the
// first combination pressed and finishes (QKeySequenceEdit would go on to
// four), handles that combination once however it finished (the first
// combination or editingFinished), and turns the key into the input
// method's form (a Mac key code and modifier mask) through KeyMapper, from
// the key's X keysym and key code (from Qt's key where the platform gives
// none, as offscreen).
//
// A combination needs Control, Alt or Super, or a function key (F1 .. F20,
// Home, End, the page keys ...), as the input menu's shortcuts do; others are
// ignored. A combination that is a shortcut of a menu item of the window
// (its QActions) or of the desktop (desktopShortcuts()) is refused with an
// alert on the window, and nothing is stored.
//
// Placeholder "设定快捷键" while empty, "按下快捷键" while recording; the
// store is told that a shortcut is being recorded, so that its hot keys do
// not fire meanwhile. The clear button removes the shortcut.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_RECORDER_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_RECORDER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "config/shortcut_store.h"
#include "platform/imhost/key_event.h"

class QKeyEvent;
class QKeySequenceEdit;
class QToolButton;

namespace zanvo::setting {

class Dialogs;

// The input method's form of a key press; none for a combination that
// cannot be a shortcut.
std::optional<Shortcut> shortcutForKey(const QKeyEvent& event);
// The native key Qt's key event stands for.
NativeKey nativeKeyOf(const QKeyEvent& event);
// A shortcut as Qt shows it; empty for a key Qt cannot name.
QKeySequence keySequenceOf(const Shortcut& shortcut);

struct DesktopShortcut {
  Shortcut shortcut;
  const char* name;
};
// The desktop's own shortcuts a user cannot take (window switching, the
// input-source switch, closing windows, the session's keys).
const std::vector<DesktopShortcut>& desktopShortcuts();

class ShortcutRecorder : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kPlaceholder = "设定快捷键";
  static constexpr const char* kRecordingPlaceholder = "按下快捷键";
  static constexpr const char* kSystemConflict = "这个快捷键与系统快捷键冲突。";
  static constexpr const char* kSystemConflictInformative = "大多数系统快捷键可到 “系统偏好 › 键盘 › 快捷键“ 中进行设定。";

  // The message of the alert for a shortcut of the menu item `title`.
  static QString menuConflictMessage(const QString& title);

  using ChangeHandler = std::function<void(const std::optional<Shortcut>&)>;

  ShortcutRecorder(ShortcutStore& store, ShortcutName name, Dialogs& dialogs, ChangeHandler changed,
                   QWidget* parent = nullptr);

  const ShortcutName& name() const { return name_; }
  QKeySequenceEdit* edit() const { return edit_; }
  QToolButton* clearButton() const { return clear_; }
  bool isRecording() const { return recording_; }
  // The text shown: the shortcut, or the placeholder.
  QString shownText() const;
  // A key sequence as this keyboard names its keys (Super, Ctrl, Alt).
  static QString keyNames(const QKeySequence& sequence);

  // Records `shortcut` as if pressed: refused on a conflict, else stored.
  void record(const Shortcut& shortcut);
  // Removes the shortcut (the clear button).
  void clear();
  // Shows the stored shortcut again.
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startRecording();
  void finish();
  void stopRecording();
  // The title of the window's menu item whose shortcut is `sequence`.
  std::optional<QString> menuItemFor(const QKeySequence& sequence) const;

  ShortcutStore& store_;
  ShortcutName name_;
  Dialogs& dialogs_;
  ChangeHandler changed_;
  QKeySequenceEdit* edit_;
  QToolButton* clear_;
  bool recording_ = false;
  bool handled_ = false;
  std::optional<Shortcut> pressed_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_RECORDER_H_
