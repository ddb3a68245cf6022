/*
 * Looks up menu entries and matches key downs against their shortcuts. A key becomes a key code
 * with a modifier mask, which is compared with the shown entries of a freshly built menu; the
 * first match is performed.
 */
#include "platform/imhost/im_menu.h"

namespace zanvo {
namespace {

// The recorder's modifier bits.
constexpr int kCarbonCommand = 256;
constexpr int kCarbonShift = 512;
constexpr int kCarbonOption = 2048;
constexpr int kCarbonControl = 4096;

}  // namespace

const ImMenuItem* ImMenu::find(const std::string& actionId) const {
  for (const ImMenuItem& item : items) {
    if (!item.separator && item.actionId == actionId) return &item;
  }
  return nullptr;
}

const ImMenuItem* ImMenu::shownItemForShortcut(const Shortcut& shortcut) const {
  for (const ImMenuItem& item : items) {
    // An entry without a shortcut holds an empty optional, which equals no shortcut.
    if (!item.separator && item.visible && item.shortcut == shortcut) return &item;
  }
  return nullptr;
}

std::vector<ImMenuItem> ImMenu::shownItems() const {
  std::vector<ImMenuItem> shown;
  for (const ImMenuItem& item : items) {
    if (item.visible) shown.push_back(item);
  }
  return shown;
}

std::optional<Shortcut> menuShortcutForKey(const KeyEvent& event) {
  if (event.type() != KeyEventType::KeyDown) return std::nullopt;
  const uint32_t flags = event.flags();
  const bool chord = flags & (ModifierFlag::kCommand | ModifierFlag::kControl | ModifierFlag::kOption);
  // The function flag only admits the key and is not carried into the mask: a bare function key
  // gives modifiers 0, Command with Shift gives 256 + 512 = 768.
  if (!chord && !(flags & ModifierFlag::kFunction)) return std::nullopt;
  int modifiers = 0;
  if (flags & ModifierFlag::kCommand) modifiers |= kCarbonCommand;
  if (flags & ModifierFlag::kShift) modifiers |= kCarbonShift;
  if (flags & ModifierFlag::kOption) modifiers |= kCarbonOption;
  if (flags & ModifierFlag::kControl) modifiers |= kCarbonControl;
  return Shortcut{event.keyCode(), modifiers};
}

bool ImMenuProvider::performShortcut(const KeyEvent& event, ImController* controller) {
  const std::optional<Shortcut> shortcut = menuShortcutForKey(event);
  if (!shortcut) return false;
  // The menu stays in a local because `item` points into its entries until perform has been
  // called.
  const ImMenu current = menu();
  const ImMenuItem* item = current.shownItemForShortcut(*shortcut);
  if (!item) return false;
  perform(item->actionId, controller);
  return true;
}

}  // namespace zanvo
