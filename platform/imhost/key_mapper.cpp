#include "platform/imhost/key_mapper.h"

#include <algorithm>

#include "platform/imhost/key_table.h"
#include "platform/imhost/keysym.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {
namespace {

// Whether the keysym itself holds a modifier flag: AltGr shares Right
// Option's place but selects characters, like Shift, and flags nothing.
bool holdsFlag(uint32_t ks) {
  return (ks >= keysym::kShiftL && ks <= keysym::kControlR) ||
         (ks >= keysym::kMetaL && ks <= keysym::kHyperR);
}

bool isAsciiLetterOrDigit(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<char32_t> withControl(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return c & 0x1f;
  if (c == '[' || c == '\\' || c == ']') return c - 0x40;
  return c;
}

}  // namespace

uint32_t KeyMapper::flagsOfXState(uint32_t xState) {
  uint32_t flags = 0;
  if (xState & XState::kShift) flags |= ModifierFlag::kShift;
  if (xState & XState::kLock) flags |= ModifierFlag::kCapsLock;
  if (xState & XState::kControl) flags |= ModifierFlag::kControl;
  if (xState & XState::kMod1) flags |= ModifierFlag::kOption;
  if (xState & (XState::kMod4 | XState::kSuper)) flags |= ModifierFlag::kCommand;
  return flags;
}

std::optional<KeyEvent> KeyMapper::map(const NativeKey& key) {
  const uint32_t ks = key.keysym;
  const bool modifierKey = keysym::isModifier(ks);
  const bool special = keysym::isSpecial(ks);

  // The code: by place for keys that type, by keysym for function keys.
  const KeyInfo* byPlace = keyByLinuxCode(key.linuxKeyCode);
  const auto bySym = keyByKeysym(ks);
  const KeyInfo* byKeysym = bySym ? bySym->key : nullptr;
  const bool functionKeysym =
      modifierKey || ks == keysym::kEscape || ks == ' ' || (special && !keysym::isKeypad(ks));
  const KeyInfo* row = functionKeysym ? (byKeysym ? byKeysym : byPlace) : (byPlace ? byPlace : byKeysym);
  const uint16_t code = row ? row->macCode : KeyCode::kUnknown;

  uint32_t flags = flagsOfXState(key.xState);
  // Held keys of a flag the X state no longer has were released elsewhere.
  std::erase_if(held_, [&](uint16_t held) {
    auto role = modifierRoleOf(held);
    return !role || !(flags & role->flag);
  });

  if (modifierKey) {
    const auto role = holdsFlag(ks) ? modifierRoleOf(code) : std::nullopt;
    if (ks == keysym::kCapsLock) {
      if (key.release) return std::nullopt;
      flags ^= ModifierFlag::kCapsLock;
    } else if (role) {
      if (key.release) {
        held_.erase(code);
        const bool another = std::any_of(held_.begin(), held_.end(), [&](uint16_t held) {
          auto other = modifierRoleOf(held);
          return other && other->flag == role->flag;
        });
        if (!another) flags &= ~role->flag;
      } else {
        held_.insert(code);
        flags |= role->flag;
      }
    }
    uint32_t raw = flags;
    for (uint16_t held : held_) raw |= modifierRoleOf(held)->deviceBit;
    return KeyEvent(KeyEventType::FlagsChanged, code, raw, std::nullopt, false, key);
  }

  uint32_t raw = flags | (row ? row->flags : 0);
  for (uint16_t held : held_) raw |= modifierRoleOf(held)->deviceBit;

  std::optional<std::string> characters;
  if (!special) {
    std::optional<char32_t> c = key.unicode ? key.unicode : keysym::toUnicode(ks);
    if (c && (flags & ModifierFlag::kControl)) {
      c = withControl(*c);
    } else if (c && (flags & ModifierFlag::kOption) && !(flags & ModifierFlag::kCommand) &&
               isAsciiLetterOrDigit(*c)) {
      c.reset();
    }
    if (c) characters = utf32ToUtf8(std::u32string(1, *c));
  }
  return KeyEvent(key.release ? KeyEventType::KeyUp : KeyEventType::KeyDown, code, raw,
                  std::move(characters), special, key);
}

NativeKey KeyMapper::toNative(const KeyEvent& event) {
  NativeKey native = event.native();
  native.release = event.type() == KeyEventType::KeyUp;
  if (native.keysym != 0) return native;

  const uint32_t flags = event.flags();
  native.xState = 0;
  if (flags & ModifierFlag::kShift) native.xState |= XState::kShift;
  if (flags & ModifierFlag::kCapsLock) native.xState |= XState::kLock;
  if (flags & ModifierFlag::kControl) native.xState |= XState::kControl;
  if (flags & ModifierFlag::kOption) native.xState |= XState::kMod1;
  if (flags & ModifierFlag::kCommand) native.xState |= XState::kMod4;

  const KeyInfo* row = keyByMacCode(event.keyCode());
  native.linuxKeyCode = row ? row->linuxCode : 0;
  const std::u32string typed = event.characters() ? utf8ToUtf32(*event.characters()) : U"";
  if (typed.size() == 1 && typed[0] >= 0x20 && typed[0] != 0x7f) {
    native.keysym = keysym::fromUnicode(typed[0]);
  } else if (row) {
    const bool shifted = (flags & ModifierFlag::kShift) && row->shiftedKeysym != 0;
    native.keysym = shifted ? row->shiftedKeysym : row->keysym;
  }
  return native;
}

}  // namespace zanvo
