// KeyMapping: names the letter buttons of an on-screen keyboard for
// shortcuts. Button tags 100 to 125 are the letters "a" to "z"; a button
// swiped downwards is its letter followed by SWIPE_DOWN_SUFFIX.
//
// Thread-safety: the shared instance is built once on first use and is
// read-only afterwards.
#ifndef ZANVO_ENGINE_SHORTCUT_KEY_MAPPING_H_
#define ZANVO_ENGINE_SHORTCUT_KEY_MAPPING_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo {

class KeyMapping {
 public:
  static const KeyMapping& shared();

  // U+21E3 DOWNWARDS DASHED ARROW.
  static constexpr std::string_view SWIPE_DOWN_SUFFIX = "\u21E3";

  // Button tag -> one-letter name; exactly the 26 letter tags.
  const std::map<int32_t, std::string> KeyToLetter;

  const std::map<int32_t, std::string>& getKeyMap() const { return KeyToLetter; }
  // The letter of `btnTag`, with the swipe suffix when `isDown`; absent for a
  // tag that names no letter.
  std::optional<std::string> getShortcutKey(int32_t btnTag, bool isDown) const;

  KeyMapping(const KeyMapping&) = delete;
  KeyMapping& operator=(const KeyMapping&) = delete;

 private:
  KeyMapping();
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SHORTCUT_KEY_MAPPING_H_
