#include "platform/x11/tap_key_filter.h"

namespace zanvo::x11 {

bool TapKeyFilter::isModifierCode(uint16_t macCode) {
  return macCode == KeyCode::kCapsLock || modifierRoleOf(macCode).has_value();
}

uint32_t TapKeyFilter::rawFlags() const {
  uint32_t flags = capsLocked_ ? ModifierFlag::kCapsLock : 0;
  for (uint16_t code : held_) {
    const ModifierRole role = *modifierRoleOf(code);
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
  if (!modifierRoleOf(macCode)) return std::nullopt;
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
