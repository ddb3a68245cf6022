// The one key table: every key of a Mac keyboard that a PC keyboard has, by
// its virtual key code, its Linux (evdev) key code, the X keysyms it gives on
// the US layout, and what the key road needs to know of it. KeyMapper reads
// it one way, the front ends' synthesised keys the other way, TestClient
// types through it and the build writes "vk_to_us.plist" from it.
//
// Where a PC key has no Mac twin it takes the code of the Mac key at its
// place: Insert is Help (114), Num Lock is keypad Clear (71), Print Screen,
// Scroll Lock and Pause are F13, F14 and F15, the Menu key is the context
// menu key (110), Hangul and Hanja are Kana (104) and Eisu (102).
//
// Thread-safety: constant data; every function may be called from any thread.
#ifndef ZANVO_PLATFORM_IMHOST_KEY_TABLE_H_
#define ZANVO_PLATFORM_IMHOST_KEY_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zanvo {

struct KeyInfo {
  uint16_t macCode;
  uint16_t linuxCode;      // evdev code
  uint32_t keysym;         // US layout, unshifted; 0 when the key has no US meaning
  uint32_t shiftedKeysym;  // US layout with Shift; 0 for keys Shift does not change
  std::string_view name;   // X name of `keysym` ("a", "Return", "Shift_L", "KP_Enter")
  uint32_t flags;          // NumericPad and Function bits the key adds
  bool special;            // typing it gives no characters (Return, arrows, F-keys ...)

  // A key of the US layout's printable block: letters, digits, punctuation
  // and Space. These are the entries of "vk_to_us.plist".
  bool printable() const { return shiftedKeysym != 0; }
};

std::span<const KeyInfo> keyTable();

// The row of a code, or null.
const KeyInfo* keyByMacCode(uint16_t macCode);
const KeyInfo* keyByLinuxCode(uint32_t linuxCode);

// The row of the US key that gives `keysym`, and whether it needs Shift;
// none when no key of the table gives it. Also knows the keysyms that other
// layouts or levels put on a key of the table: ISO_Left_Tab (Shift+Tab),
// Meta (Alt), Hyper (Super), the keypad keysyms with Num Lock off, Help.
struct KeysymPlace {
  const KeyInfo* key;
  bool shifted;
};
std::optional<KeysymPlace> keyByKeysym(uint32_t keysym);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_KEY_TABLE_H_
