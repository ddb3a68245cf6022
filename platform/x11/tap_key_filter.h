// TapKeyFilter: what the modifier tap may say about the keys it hears. It is
// fed every key press and release of the keyboard, each as either one of the
// modifier keys (by its Mac key code: Shift, Control, Option/Alt,
// Command/Super, Caps Lock) or "another key" with no code at all, and keeps
// only which modifier keys are down and whether Caps Lock is on.
//
// What it gives out, as the Mac's tap would:
//   - a modifier key's press or release: FlagsChanged with its code and the
//     flags after it (left and right bits included); Caps Lock gives one
//     event per press, with the lock it leaves, and none on release;
//   - another key's press while Shift, Control, Option or Command is held:
//     a KeyDown of KeyCode::kUnknown with those flags and no characters;
//   - nothing else: another key without a held modifier, every release of
//     another key, the repeats the keyboard makes of a held key and the
//     release of a modifier key that is not down.
//
// Thread-safety: a plain value; not thread-safe.
#ifndef ZANVO_PLATFORM_X11_TAP_KEY_FILTER_H_
#define ZANVO_PLATFORM_X11_TAP_KEY_FILTER_H_

#include <cstdint>
#include <optional>
#include <set>

#include "platform/imhost/key_event.h"

namespace zanvo::x11 {

class TapKeyFilter {
 public:
  // Whether the Mac key code is one of the modifier keys this filter knows.
  static bool isModifierCode(uint16_t macCode);

  // A modifier key went down or up (`repeat`: the keyboard repeats it).
  std::optional<KeyEvent> modifierKey(uint16_t macCode, bool press, bool repeat);
  // Another key went down or up.
  std::optional<KeyEvent> otherKey(bool press, bool repeat);

  // The lock state as the server reports it (at install).
  void setCapsLocked(bool locked) { capsLocked_ = locked; }
  // Forgets the held keys (a new connection knows none).
  void reset();

  // The raw flags of the held keys and the lock.
  uint32_t rawFlags() const;

 private:
  std::set<uint16_t> held_;
  bool capsLocked_ = false;
};

}  // namespace zanvo::x11

#endif  // ZANVO_PLATFORM_X11_TAP_KEY_FILTER_H_
