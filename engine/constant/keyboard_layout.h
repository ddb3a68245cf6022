// The key layouts a strategy, the translator, the corrector and the macro
// language are given. The input method always passes Qwerty.
#ifndef ZANVO_ENGINE_CONSTANT_KEYBOARD_LAYOUT_H_
#define ZANVO_ENGINE_CONSTANT_KEYBOARD_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zanvo {

// value() equals the entry's position.
enum class KeyboardLayout : int32_t {
  Qwerty = 0,
  Qwerty27,
  Dvorak,
  Colemak,
  Colemak27,
  Workman,
  Workman27,
  QwertyMac,
  Key9,
  Key17,
  Key12,
  Align,
  Key17_2,
  Qwerty31,
};

inline int32_t value(KeyboardLayout layout) { return static_cast<int32_t>(layout); }
std::string_view keyboardLayoutName(KeyboardLayout layout);
std::span<const KeyboardLayout> allKeyboardLayouts();
// The entry whose value is `v`, or none.
std::optional<KeyboardLayout> keyboardLayoutFromValue(int32_t v);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CONSTANT_KEYBOARD_LAYOUT_H_
