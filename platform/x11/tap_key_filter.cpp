#include "platform/x11/tap_key_filter.h"

namespace zanvo::x11 {
namespace {

struct Role {
  uint32_t flag;
  uint32_t deviceBit;
};

std::optional<Role> roleOf(uint16_t code) {
  switch (code) {
    case KeyCode::kShift:
      return Role{ModifierFlag::kShift, DeviceFlag::kLeftShift};
    case KeyCode::kRightShift:
      return Role{ModifierFlag::kShift, DeviceFlag::kRightShift};
    case KeyCode::kControl:
      return Role{ModifierFlag::kControl, DeviceFlag::kLeftControl};
    case KeyCode::kRightControl:
      return Role{ModifierFlag::kControl, DeviceFlag::kRightControl};
    case KeyCode::kOption:
      return Role{ModifierFlag::kOption, DeviceFlag::kLeftOption};
    case KeyCode::kRightOption:
      return Role{ModifierFlag::kOption, DeviceFlag::kRightOption};
    case KeyCode::kCommand:
      return Role{ModifierFlag::kCommand, DeviceFlag::kLeftCommand};
    case KeyCode::kRightCommand:
      return Role{ModifierFlag::kCommand, DeviceFlag::kRightCommand};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool TapKeyFilter::isModifierCode(uint16_t macCode) {
  return macCode == KeyCode::kCapsLock || roleOf(macCode).has_value();
}

uint32_t TapKeyFilter::rawFlags() const {
  uint32_t flags = capsLocked_ ? ModifierFlag::kCapsLock : 0;
  for (uint16_t code : held_) {
    const Role role = *roleOf(code);
    flags |= role.flag | role.deviceBit;
  }
  return flags;
}

std::optional<KeyEvent> TapKeyFilter::modifierKey(uint16_t macCode, bool press, bool repeat) {
  if (macCode == KeyCode::kCapsLock) {
    if (!press || repeat) return std::nullopt;
    capsLocked_ = !capsLocked_;
    return KeyEvent::flagsChanged(macCode, rawFlags());
  }
  if (!roleOf(macCode)) return std::nullopt;
  // Only changes are reported: a second press (a repeat) or the release of
  // a key that is not down (a tool's extra release) changes nothing.
  if (press ? (repeat || !held_.insert(macCode).second) : held_.erase(macCode) == 0) return std::nullopt;
  return KeyEvent::flagsChanged(macCode, rawFlags());
}

std::optional<KeyEvent> TapKeyFilter::otherKey(bool press, bool repeat) {
  if (!press || repeat || held_.empty()) return std::nullopt;
  return KeyEvent(KeyEventType::KeyDown, KeyCode::kUnknown, rawFlags(), std::nullopt, false);
}

void TapKeyFilter::reset() {
  held_.clear();
  capsLocked_ = false;
}

}  // namespace zanvo::x11
