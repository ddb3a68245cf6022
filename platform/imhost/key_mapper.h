// KeyMapper: turns the keys X and IBus report (keysym, Linux key code, X
// modifier state) into the KeyEvents of a Mac keyboard, for both front ends
// (the IBus bridge and TestClient), from the one key table (key_table.h).
//
// Key code. A key that types follows its place on the keyboard: the Linux key
// code decides, so under AZERTY the key at Q's place is 12 whatever it types
// (forceQwerty relies on that). A key whose keysym names a function (a
// modifier, Return, Tab, BackSpace, Escape, the cursor and page keys,
// F-keys) follows the keysym instead, so that a key remapped to Control or
// Escape acts as one; so does the space, the space bar on every layout,
// which a virtual keyboard (wtype, an on-screen keyboard under Wayland)
// puts at a key code of its own. When the chosen source knows no key the
// other is asked; a keysym without a key anywhere gives KeyCode::kUnknown.
//
// Flags. X reports the modifiers as they were before the event; a modifier
// key's FlagsChanged carries them as they are after it, as the Mac does.
// Shift, Control, Alt (Option) and Super (Command) come from the X state
// (Mod1 is Alt, Mod4 or IBus's Super bit is Super); AltGr and Num Lock set
// no flag. Caps Lock gives one FlagsChanged per press, with the lock state
// the press leaves (its release gives no event). The left and right bits of
// rawFlags() come from the modifier keys this mapper has seen go down and
// not yet up; a modifier the X state no longer holds is forgotten.
//
// Characters. From the keysym (or NativeKey::unicode when the front end
// knows it): none for special keys and modifiers; Control turns a letter
// into its control character (Ctrl+C is U+0003) and "[", "\", "]" into
// U+001B..U+001D; under Alt without Control or Super a letter or digit has
// none, so that Alt shortcuts reach the application.
//
// Thread-safety: not thread-safe; one mapper per keyboard, on the main thread.
#ifndef ZANVO_PLATFORM_IMHOST_KEY_MAPPER_H_
#define ZANVO_PLATFORM_IMHOST_KEY_MAPPER_H_

#include <cstdint>
#include <optional>
#include <set>

#include "platform/imhost/key_event.h"

namespace zanvo {

class KeyMapper {
 public:
  // The event of one native key; none for the release of Caps Lock.
  std::optional<KeyEvent> map(const NativeKey& key);

  // Forgets the held modifier keys (the keyboard went to another program).
  void reset() { held_.clear(); }

  // The device-independent flags of an X state.
  static uint32_t flagsOfXState(uint32_t xState);
  // The native key a front end forwards for an event: the event's own when it
  // came from one, else the key's US keysym (shifted under Shift, the typed
  // character's own keysym when the event has one), its Linux code and the
  // X state of its flags.
  static NativeKey toNative(const KeyEvent& event);

 private:
  std::set<uint16_t> held_;  // Mac codes of modifier keys that are down
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_KEY_MAPPER_H_
