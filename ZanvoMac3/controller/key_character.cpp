// The key's character: what the road compares with its rules. With
// forceQwerty the key code decides through the US layout, so that a typist
// on another layout composes the letters printed on a US keyboard.
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"
#include "platform/imhost/us_layout_key_map.h"

namespace zanvo {

std::optional<std::string> ZanvoController::usLayoutCharacter(const KeyEvent& event) const {
  if (event.isSpecialKey()) return std::nullopt;
  const uint32_t flags = event.flags();
  if (config().forceQwerty() && !(flags & (ModifierFlag::kControl | ModifierFlag::kOption))) {
    UsLayoutKeyMap& layout = context_.usLayout ? *context_.usLayout : UsLayoutKeyMap::shared();
    if (std::optional<std::string> pair = layout.lookup(event.keyCode())) {
      const auto characters = splitCharacters(*pair);
      if (characters.size() == 2) {
        const bool shift = flags & ModifierFlag::kShift;
        const bool capsLock = flags & ModifierFlag::kCapsLock;
        if (shift && capsLock) return asciiLower(characters[1]);
        if (capsLock) return asciiUpper(characters[0]);
        return std::string(shift ? characters[1] : characters[0]);
      }
    }
  }
  return event.characters();
}

}  // namespace zanvo
