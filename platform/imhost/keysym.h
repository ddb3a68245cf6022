// X keysyms: their characters, their names and their kinds, for the keys an
// input method meets. Keysym values are X11's (and IBus's keyvals).
//
// Characters are known for the Latin-1 keysyms, the keypad, the Unicode
// keysyms (0x01000100 and up, which xkb gives for most other scripts' letters)
// and the euro sign; a front end that knows more passes the character along
// (NativeKey::unicode).
//
// Thread-safety: pure functions over constant data.
#ifndef ZANVO_PLATFORM_IMHOST_KEYSYM_H_
#define ZANVO_PLATFORM_IMHOST_KEYSYM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo::keysym {

inline constexpr uint32_t kBackSpace = 0xff08;
inline constexpr uint32_t kTab = 0xff09;
inline constexpr uint32_t kReturn = 0xff0d;
inline constexpr uint32_t kEscape = 0xff1b;
inline constexpr uint32_t kLeft = 0xff51;
inline constexpr uint32_t kRight = 0xff53;
inline constexpr uint32_t kKpEnter = 0xff8d;
inline constexpr uint32_t kShiftL = 0xffe1;
inline constexpr uint32_t kShiftR = 0xffe2;
inline constexpr uint32_t kControlL = 0xffe3;
inline constexpr uint32_t kControlR = 0xffe4;
inline constexpr uint32_t kCapsLock = 0xffe5;
inline constexpr uint32_t kMetaL = 0xffe7;
inline constexpr uint32_t kMetaR = 0xffe8;
inline constexpr uint32_t kAltL = 0xffe9;
inline constexpr uint32_t kAltR = 0xffea;
inline constexpr uint32_t kSuperL = 0xffeb;
inline constexpr uint32_t kSuperR = 0xffec;
inline constexpr uint32_t kHyperL = 0xffed;
inline constexpr uint32_t kHyperR = 0xffee;
inline constexpr uint32_t kIsoLeftTab = 0xfe20;
inline constexpr uint32_t kIsoLevel3Shift = 0xfe03;
inline constexpr uint32_t kIsoLevel5Shift = 0xfe11;
inline constexpr uint32_t kModeSwitch = 0xff7e;
inline constexpr uint32_t kNumLock = 0xff7f;

// The character a keysym types, or none (function keys, dead keys, keysyms
// of legacy script blocks).
std::optional<char32_t> toUnicode(uint32_t keysym);
// The keysym that types `c`: itself for Latin-1, else the Unicode keysym.
uint32_t fromUnicode(char32_t c);

// Keysyms of the keypad block (KP_Space .. KP_Equal).
bool isKeypad(uint32_t keysym);
// Shift, Control, Caps Lock, Alt, Meta, Super, Hyper, AltGr and the other
// level and group shifts, Num Lock.
bool isModifier(uint32_t keysym);
// Keys that type nothing and name a function of their own: BackSpace, Tab,
// Return, the cursor and page keys, F-keys, Insert, forward Delete, keypad
// Enter and the keypad's cursor keysyms, multimedia keys. Escape is not one:
// it types U+001B.
bool isSpecial(uint32_t keysym);

// The keysym of an X name ("a", "Return", "Shift_L", "KP_Enter", "Page_Up",
// "space"); a single character names its own keysym.
std::optional<uint32_t> fromName(std::string_view name);
// The X name of a keysym, or "0x<hex>".
std::string name(uint32_t keysym);

}  // namespace zanvo::keysym

#endif  // ZANVO_PLATFORM_IMHOST_KEYSYM_H_
