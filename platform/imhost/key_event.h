// KeyEvent: one key event as the controllers see it, in the terms of a Mac
// keyboard: virtual key codes (a is 0, Return 36, Left 123, keypad Enter 76),
// a modifier-flags word and the characters the key typed.
//
// Three types: KeyDown, KeyUp and FlagsChanged. A modifier key (Shift,
// Control, Option/Alt, Command/Super, Caps Lock) gives FlagsChanged with the
// flags as they are after it; every other key gives KeyDown and KeyUp.
//
// Flags. flags() is the device-independent part (the high 16 bits), the word
// the key road compares as a whole: Caps Lock, Shift, Control, Option,
// Command, plus the bits the keyboard adds for some keys (NumericPad for the
// keypad, NumericPad|Function for the arrows, Function for Home, End, the Page
// keys, forward Delete, Help and the F-keys). rawFlags() adds the low bits
// that tell the left key from the right one (kLeftShift ...), which only the
// modifier-tap tracker reads.
//
// Characters. characters() is what the key typed with its modifiers applied
// (Shift+a gives "A", Control+c gives U+0003); absent for FlagsChanged, for
// special keys (isSpecialKey(): Return, Tab, Backspace, keypad Enter, the
// arrows, Home, End, the Page keys, F-keys ...) and for a letter or digit
// typed under Option without Control or Command, so that such shortcuts pass.
//
// native() keeps the X keysym, Linux key code and X state the event came
// from (zero for events made in code), so a front end can hand an unhandled
// or synthesised key back unchanged.
//
// Thread-safety: a plain value; immutable once built.
#ifndef ZANVO_PLATFORM_IMHOST_KEY_EVENT_H_
#define ZANVO_PLATFORM_IMHOST_KEY_EVENT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace zanvo {

enum class KeyEventType { KeyDown, KeyUp, FlagsChanged };

// Device-independent modifier flags (KeyEvent::flags()).
namespace ModifierFlag {
inline constexpr uint32_t kCapsLock = 0x10000;
inline constexpr uint32_t kShift = 0x20000;
inline constexpr uint32_t kControl = 0x40000;
inline constexpr uint32_t kOption = 0x80000;
inline constexpr uint32_t kCommand = 0x100000;
inline constexpr uint32_t kNumericPad = 0x200000;
inline constexpr uint32_t kHelp = 0x400000;
inline constexpr uint32_t kFunction = 0x800000;
// flags() is rawFlags() masked with this.
inline constexpr uint32_t kDeviceIndependentMask = 0xFFFF0000;
}  // namespace ModifierFlag

// Left and right modifier keys (the low bits of KeyEvent::rawFlags()).
namespace DeviceFlag {
inline constexpr uint32_t kLeftControl = 0x1;
inline constexpr uint32_t kLeftShift = 0x2;
inline constexpr uint32_t kRightShift = 0x4;
inline constexpr uint32_t kLeftCommand = 0x8;
inline constexpr uint32_t kRightCommand = 0x10;
inline constexpr uint32_t kLeftOption = 0x20;
inline constexpr uint32_t kRightOption = 0x40;
inline constexpr uint32_t kRightControl = 0x2000;
}  // namespace DeviceFlag

// The flag a modifier key holds and its left or right bit.
struct ModifierRole {
  uint32_t flag;
  uint32_t deviceBit;
};
// The role of a Shift, Control, Option or Command key; none for other keys
// (Caps Lock is a lock, not a held flag).
std::optional<ModifierRole> modifierRoleOf(uint16_t macCode);

// The virtual key codes the controllers name; key_table.h has them all.
namespace KeyCode {
inline constexpr uint16_t kA = 0;
inline constexpr uint16_t kH = 4;
inline constexpr uint16_t kC = 8;
inline constexpr uint16_t kQ = 12;
inline constexpr uint16_t kReturn = 36;
inline constexpr uint16_t kTab = 48;
inline constexpr uint16_t kSpace = 49;
inline constexpr uint16_t kDelete = 51;  // Backspace
inline constexpr uint16_t kEscape = 53;
inline constexpr uint16_t kRightCommand = 54;
inline constexpr uint16_t kCommand = 55;
inline constexpr uint16_t kShift = 56;
inline constexpr uint16_t kCapsLock = 57;
inline constexpr uint16_t kOption = 58;
inline constexpr uint16_t kControl = 59;
inline constexpr uint16_t kRightShift = 60;
inline constexpr uint16_t kRightOption = 61;
inline constexpr uint16_t kRightControl = 62;
inline constexpr uint16_t kKeypadEnter = 76;
inline constexpr uint16_t kHelp = 114;  // Insert on PC keyboards
inline constexpr uint16_t kHome = 115;
inline constexpr uint16_t kPageUp = 116;
inline constexpr uint16_t kForwardDelete = 117;
inline constexpr uint16_t kEnd = 119;
inline constexpr uint16_t kPageDown = 121;
inline constexpr uint16_t kLeftArrow = 123;
inline constexpr uint16_t kRightArrow = 124;
inline constexpr uint16_t kDownArrow = 125;
inline constexpr uint16_t kUpArrow = 126;
// A key without a place on the keyboard (a keysym typed by a tool).
inline constexpr uint16_t kUnknown = 0xFFFF;
}  // namespace KeyCode

// The event masks of ImController::recognizedEvents().
namespace EventMask {
inline constexpr uint32_t kKeyDown = 1u << 10;
inline constexpr uint32_t kKeyUp = 1u << 11;
inline constexpr uint32_t kFlagsChanged = 1u << 12;
uint32_t of(KeyEventType type);
}  // namespace EventMask

// A key as X and IBus report it.
struct NativeKey {
  uint32_t keysym = 0;        // X keysym (IBus keyval)
  uint32_t linuxKeyCode = 0;  // evdev code: the X key code minus 8; 0 when unknown
  uint32_t xState = 0;        // X modifier state before the event (IBus state)
  bool release = false;
  // The keysym's character when the front end knows it (ibus_keyval_to_unicode);
  // KeyMapper knows those of Latin-1, keypad and Unicode keysyms itself.
  std::optional<char32_t> unicode;

  bool operator==(const NativeKey&) const = default;
};

// X modifier masks (also IBus's).
namespace XState {
inline constexpr uint32_t kShift = 1u << 0;
inline constexpr uint32_t kLock = 1u << 1;
inline constexpr uint32_t kControl = 1u << 2;
inline constexpr uint32_t kMod1 = 1u << 3;  // Alt
inline constexpr uint32_t kMod2 = 1u << 4;  // Num Lock
inline constexpr uint32_t kMod4 = 1u << 6;  // Super
inline constexpr uint32_t kMod5 = 1u << 7;  // AltGr (ISO_Level3_Shift)
inline constexpr uint32_t kSuper = 1u << 26;  // IBus's virtual Super bit
}  // namespace XState

class KeyEvent {
 public:
  KeyEvent(KeyEventType type, uint16_t keyCode, uint32_t rawFlags,
           std::optional<std::string> characters, bool specialKey, NativeKey native = {});

  // A key down, key up or flags change made in code (synthesised keys,
  // tests): no characters unless given, not special unless the code is one
  // of the special keys, flags as given plus the keyboard's bits for the code.
  static KeyEvent keyDown(uint16_t keyCode, uint32_t flags = 0,
                          std::optional<std::string> characters = std::nullopt);
  static KeyEvent keyUp(uint16_t keyCode, uint32_t flags = 0,
                        std::optional<std::string> characters = std::nullopt);
  static KeyEvent flagsChanged(uint16_t keyCode, uint32_t rawFlags);

  KeyEventType type() const { return type_; }
  uint16_t keyCode() const { return keyCode_; }
  uint32_t flags() const { return rawFlags_ & ModifierFlag::kDeviceIndependentMask; }
  uint32_t rawFlags() const { return rawFlags_; }
  const std::optional<std::string>& characters() const { return characters_; }
  bool isSpecialKey() const { return specialKey_; }
  const NativeKey& native() const { return native_; }

  // A short description for logs: "down a 0x0 \"a\"", "flags 56 0x20002".
  std::string describe() const;

  bool operator==(const KeyEvent&) const = default;

 private:
  KeyEventType type_;
  uint16_t keyCode_;
  uint32_t rawFlags_;
  std::optional<std::string> characters_;
  bool specialKey_;
  NativeKey native_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_KEY_EVENT_H_
