/*
 * Builds key events under fixed rules and turns them into log text. The constructor enforces which
 * events may carry characters, whatever the caller passes. keyDown() and keyUp() share a helper
 * that looks the key up in the key table and adds its flags, while flagsChanged() takes its flags
 * as given. The two mapping functions tie modifier key codes to their flag bits and event types to
 * mask bits.
 */
#include "platform/imhost/key_event.h"

#include <cstdio>
#include <utility>

#include "platform/imhost/key_table.h"

namespace zanvo {

// Left and right keys share the flag and differ in the device bit: code 56 gives 0x20000 with 0x2,
// code 60 gives 0x20000 with 0x4. Caps Lock (57) falls to the default.
std::optional<ModifierRole> modifierRoleOf(uint16_t macCode) {
  switch (macCode) {
    case KeyCode::kShift:
      return ModifierRole{ModifierFlag::kShift, DeviceFlag::kLeftShift};
    case KeyCode::kRightShift:
      return ModifierRole{ModifierFlag::kShift, DeviceFlag::kRightShift};
    case KeyCode::kControl:
      return ModifierRole{ModifierFlag::kControl, DeviceFlag::kLeftControl};
    case KeyCode::kRightControl:
      return ModifierRole{ModifierFlag::kControl, DeviceFlag::kRightControl};
    case KeyCode::kOption:
      return ModifierRole{ModifierFlag::kOption, DeviceFlag::kLeftOption};
    case KeyCode::kRightOption:
      return ModifierRole{ModifierFlag::kOption, DeviceFlag::kRightOption};
    case KeyCode::kCommand:
      return ModifierRole{ModifierFlag::kCommand, DeviceFlag::kLeftCommand};
    case KeyCode::kRightCommand:
      return ModifierRole{ModifierFlag::kCommand, DeviceFlag::kRightCommand};
    default:
      return std::nullopt;
  }
}

uint32_t EventMask::of(KeyEventType type) {
  switch (type) {
    case KeyEventType::KeyDown:
      return kKeyDown;
    case KeyEventType::KeyUp:
      return kKeyUp;
    case KeyEventType::FlagsChanged:
      return kFlagsChanged;
  }
  // Reached only by a value outside the enum; a mask of 0 matches no controller's recognized
  // events.
  return 0;
}

// Characters are dropped for flag changes and special keys, and a flag change is never special, so
// equality and describe() see one form for each such event.
KeyEvent::KeyEvent(KeyEventType type, uint16_t keyCode, uint32_t rawFlags,
                   std::optional<std::string> characters, bool specialKey, NativeKey native)
    : type_(type),
      keyCode_(keyCode),
      rawFlags_(rawFlags),
      characters_(type == KeyEventType::FlagsChanged || specialKey ? std::nullopt
                                                                   : std::move(characters)),
      specialKey_(type != KeyEventType::FlagsChanged && specialKey),
      native_(std::move(native)) {}

namespace {

// A code missing from the table gets no extra flags and is not special. For a key that is there
// the table's bits are or-ed in: by the header's rule, Left (123) made with flags 0 carries
// 0xA00000, NumericPad plus Function.
KeyEvent madeInCode(KeyEventType type, uint16_t keyCode, uint32_t flags,
                    std::optional<std::string> characters) {
  const KeyInfo* key = keyByMacCode(keyCode);
  const uint32_t added = key ? key->flags : 0;
  const bool special = key && key->special;
  return KeyEvent(type, keyCode, flags | added, std::move(characters), special);
}

}  // namespace

KeyEvent KeyEvent::keyDown(uint16_t keyCode, uint32_t flags, std::optional<std::string> characters) {
  return madeInCode(KeyEventType::KeyDown, keyCode, flags, std::move(characters));
}

KeyEvent KeyEvent::keyUp(uint16_t keyCode, uint32_t flags, std::optional<std::string> characters) {
  return madeInCode(KeyEventType::KeyUp, keyCode, flags, std::move(characters));
}

KeyEvent KeyEvent::flagsChanged(uint16_t keyCode, uint32_t rawFlags) {
  // Skips the table, since the caller gives the complete flags as they stand after the change.
  return KeyEvent(KeyEventType::FlagsChanged, keyCode, rawFlags, std::nullopt, false);
}

std::string KeyEvent::describe() const {
  const char* kind = type_ == KeyEventType::KeyDown ? "down"
                     : type_ == KeyEventType::KeyUp ? "up"
                                                    : "flags";
  char head[64];
  // The longest head, "flags 65535 0xffffffff", is 22 characters and fits the buffer.
  std::snprintf(head, sizeof head, "%s %u 0x%x", kind, keyCode_, rawFlags_);
  std::string out = head;
  if (characters_) {
    out += " \"";
    // Unsigned, because where char is signed the bytes of non-ASCII UTF-8 text would be negative,
    // pass the test below 0x20 and be escaped.
    for (unsigned char c : *characters_) {
      if (c < 0x20 || c == 0x7f) {
        char escaped[8];
        // Keeps control characters from breaking a log line: Control+c, which types U+0003, shows
        // as \x03.
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '"';
  } else if (specialKey_) {
    // Shown only when there are no characters, which the constructor ensures for special keys.
    out += " special";
  }
  return out;
}

}  // namespace zanvo
