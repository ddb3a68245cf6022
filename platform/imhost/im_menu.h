// ImMenu: the input method's menu as a model, built afresh whenever a front
// end asks (the IBus bridge shows it as properties, the tray as a menu), so
// that titles, check marks and shown entries follow the settings.
//
// An entry is an action (an identifier the provider performs, a title, a
// check mark, an optional keyboard shortcut) or a separator; each is shown
// or hidden. A checkable action is one that may carry a check mark (a mode
// or switch); front ends that draw switches (the IBus panel) draw those.
// Front ends show the shown entries in order and leave out the hidden ones.
//
// ImMenuProvider is the program's side: it builds the menu and performs an
// entry's action for a controller (null when no client has the focus). The
// server hands it each key down first (ImServer::setMenuProvider): a key
// that is the shortcut of a shown entry runs that entry and is consumed.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_IM_MENU_H_
#define ZANVO_PLATFORM_IMHOST_IM_MENU_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/hot_key_registrar.h"
#include "platform/imhost/key_event.h"

namespace zanvo {

class ImController;

struct ImMenuItem {
  bool separator = false;
  std::string actionId;  // empty for a separator
  std::string title;
  bool checked = false;
  bool visible = true;
  std::optional<Shortcut> shortcut;
  bool checkable = false;

  static ImMenuItem action(std::string id, std::string title, bool checked = false, bool visible = true,
                           std::optional<Shortcut> shortcut = std::nullopt) {
    return {false, std::move(id), std::move(title), checked, visible, shortcut};
  }
  // A checkable action.
  static ImMenuItem toggle(std::string id, std::string title, bool checked, bool visible = true,
                           std::optional<Shortcut> shortcut = std::nullopt) {
    return {false, std::move(id), std::move(title), checked, visible, shortcut, true};
  }
  static ImMenuItem separatorItem(bool visible = true) { return {true, {}, {}, false, visible, std::nullopt}; }

  bool operator==(const ImMenuItem&) const = default;
};

struct ImMenu {
  std::string title;
  std::vector<ImMenuItem> items;

  // The action entry with this identifier, shown or not; null when none.
  const ImMenuItem* find(const std::string& actionId) const;
  // The first shown action entry whose shortcut is `shortcut`.
  const ImMenuItem* shownItemForShortcut(const Shortcut& shortcut) const;
  // The shown entries, in order.
  std::vector<ImMenuItem> shownItems() const;
};

// The shortcut a key down stands for: its key code and its Command, Shift,
// Option and Control flags in the recorder's mask. Only a key down with
// Command, Control or Option, or a key the keyboard marks as a function key
// (F1 to F20, Home, End, the page keys ...), can be a menu shortcut: a
// plain or shifted key types text. None for any other event.
std::optional<Shortcut> menuShortcutForKey(const KeyEvent& event);

class ImMenuProvider {
 public:
  virtual ~ImMenuProvider() = default;

  virtual ImMenu menu() = 0;
  // Runs the action `actionId` for `controller` (may be null).
  virtual void perform(const std::string& actionId, ImController* controller) = 0;

  // When the key is the shortcut of a shown entry: performs it, true.
  bool performShortcut(const KeyEvent& event, ImController* controller);
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_IM_MENU_H_
