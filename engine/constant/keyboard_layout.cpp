/*
 * Maps keyboard layouts to names and back from integers, using two arrays in the enum's order.
 * Both lean on the enumerators running from 0 to 13 without gaps.
 */
#include "engine/constant/keyboard_layout.h"

#include <array>

namespace zanvo {
namespace {

// Indexed by enumerator number, so a layout inserted in the enum needs its name at the same
// position.
constexpr std::array<std::string_view, 14> kNames = {
    "Qwerty", "Qwerty27", "Dvorak",  "Colemak", "Colemak27", "Workman", "Workman27",
    "QwertyMac", "Key9",  "Key17",   "Key12",   "Align",     "Key17_2", "Qwerty31"};

constexpr std::array<KeyboardLayout, 14> kAll = [] {
  std::array<KeyboardLayout, 14> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<KeyboardLayout>(i);
  return all;
}();

}  // namespace

std::string_view keyboardLayoutName(KeyboardLayout layout) {
  return kNames[static_cast<size_t>(layout)];
}

std::span<const KeyboardLayout> allKeyboardLayouts() { return kAll; }

std::optional<KeyboardLayout> keyboardLayoutFromValue(int32_t v) {
  for (KeyboardLayout layout : kAll) {
    if (value(layout) == v) return layout;
  }
  return std::nullopt;
}

}  // namespace zanvo
