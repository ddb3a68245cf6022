// ShortcutView: one row of the keys pane for one application shortcut: the
// recorder and a button that puts the action's default shortcut back. The
// button is hidden while the stored shortcut equals the default:
//
//   stored and default      hidden when key code and modifiers are equal
//   stored, no default      shown
//   none stored, a default  shown
//   neither                 hidden
//
// A name that is not one of the 14 application shortcut names gets no
// recorder.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_VIEW_H_

#include <optional>
#include <string>

#include <QWidget>

#include "ZanvoMac3Setting/panes/shortcut_recorder.h"
#include "config/shortcut_store.h"

class QPushButton;

namespace zanvo::setting {

class Dialogs;

class ShortcutView : public QWidget {
  Q_OBJECT

 public:
  // Whether the default button hides for `stored` against `name`'s default.
  static bool equalsDefault(const std::optional<Shortcut>& stored, const ShortcutName& name);

  ShortcutView(ShortcutStore& store, std::string shortCutName, Dialogs& dialogs, QWidget* parent = nullptr);

  const std::string& shortCutName() const { return shortCutName_; }
  QPushButton* defaultButton() const { return defaultButton_; }
  // None for a name that is not an application shortcut.
  ShortcutRecorder* recorder() const { return recorder_; }

  // The default button's action.
  void shortcutsBackDefault();

 private:
  void showDefaultButtonFor(const std::optional<Shortcut>& shortcut);

  ShortcutStore& store_;
  std::string shortCutName_;
  std::optional<ShortcutName> name_;
  QPushButton* defaultButton_;
  ShortcutRecorder* recorder_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_SHORTCUT_VIEW_H_
