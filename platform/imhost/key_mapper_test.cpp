#include "platform/imhost/key_mapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/imhost/key_table.h"
#include "platform/imhost/keysym.h"

namespace zanvo {
namespace {

// Linux (evdev) codes of the keys below.
constexpr uint32_t kLinuxA = 30, kLinuxC = 46, kLinuxQ = 16, kLinuxLeftShift = 42,
                   kLinuxRightShift = 54, kLinuxLeft = 105, kLinuxKpEnter = 96, kLinuxCapsLock = 58,
                   kLinuxTab = 15, kLinuxLeftCtrl = 29, kLinuxLeftAlt = 56, kLinuxLeftMeta = 125,
                   kLinuxKp1 = 79, kLinuxReturn = 28, kLinuxBackspace = 14, kLinuxF5 = 63,
                   kLinuxHome = 102, kLinuxEsc = 1, kLinuxRightAlt = 100, kLinuxE = 18;

NativeKey down(uint32_t keysym, uint32_t linux, uint32_t state = 0) {
  return NativeKey{keysym, linux, state, false, std::nullopt};
}
NativeKey up(uint32_t keysym, uint32_t linux, uint32_t state = 0) {
  return NativeKey{keysym, linux, state, true, std::nullopt};
}

struct Expected {
  KeyEventType type;
  uint16_t code;
  uint32_t rawFlags;
  std::optional<std::string> characters;
  bool special;
};

void expectEvent(const std::optional<KeyEvent>& event, const Expected& e, const std::string& label) {
  ASSERT_TRUE(event) << label;
  EXPECT_EQ(event->type(), e.type) << label;
  EXPECT_EQ(event->keyCode(), e.code) << label;
  EXPECT_EQ(event->rawFlags(), e.rawFlags) << label;
  EXPECT_EQ(event->flags(), e.rawFlags & ModifierFlag::kDeviceIndependentMask) << label;
  EXPECT_EQ(event->characters(), e.characters) << label;
  EXPECT_EQ(event->isSpecialKey(), e.special) << label;
}

TEST(KeyMapperTest, SingleKeysMapToTheMacKeyboard) {
  using K = KeyEventType;
  struct Case {
    const char* label;
    NativeKey key;
    Expected expected;
  };
  const Case cases[] = {
      {"a", down('a', kLinuxA), {K::KeyDown, 0, 0, "a", false}},
      {"Shift+a", down('A', kLinuxA, XState::kShift), {K::KeyDown, 0, 0x20000, "A", false}},
      {"Caps Lock a", down('A', kLinuxA, XState::kLock), {K::KeyDown, 0, 0x10000, "A", false}},
      {"Ctrl+c", down('c', kLinuxC, XState::kControl), {K::KeyDown, 8, 0x40000, "\x03", false}},
      {"Ctrl+Shift+c", down('C', kLinuxC, XState::kControl | XState::kShift),
       {K::KeyDown, 8, 0x60000, "\x03", false}},
      {"Ctrl+[", down('[', 26, XState::kControl), {K::KeyDown, 33, 0x40000, "\x1b", false}},
      {"Ctrl+1 keeps its digit", down('1', 2, XState::kControl), {K::KeyDown, 18, 0x40000, "1", false}},
      {"Left", down(keysym::kLeft, kLinuxLeft), {K::KeyDown, 123, 0xA00000, std::nullopt, true}},
      {"KP_Enter", down(keysym::kKpEnter, kLinuxKpEnter), {K::KeyDown, 76, 0x200000, std::nullopt, true}},
      {"KP_1", down(0xffb1, kLinuxKp1), {K::KeyDown, 83, 0x200000, "1", false}},
      {"KP_End (Num Lock off)", down(0xff9c, kLinuxKp1), {K::KeyDown, 83, 0x200000, std::nullopt, true}},
      {"Return", down(keysym::kReturn, kLinuxReturn), {K::KeyDown, 36, 0, std::nullopt, true}},
      {"Tab", down(keysym::kTab, kLinuxTab), {K::KeyDown, 48, 0, std::nullopt, true}},
      {"Shift+Tab", down(keysym::kIsoLeftTab, kLinuxTab, XState::kShift),
       {K::KeyDown, 48, 0x20000, std::nullopt, true}},
      {"BackSpace", down(keysym::kBackSpace, kLinuxBackspace), {K::KeyDown, 51, 0, std::nullopt, true}},
      {"Escape", down(keysym::kEscape, kLinuxEsc), {K::KeyDown, 53, 0, "\x1b", false}},
      {"F5", down(0xffc2, kLinuxF5), {K::KeyDown, 96, 0x800000, std::nullopt, true}},
      {"Home", down(0xff50, kLinuxHome), {K::KeyDown, 115, 0x800000, std::nullopt, true}},
      {"space", down(' ', 57), {K::KeyDown, 49, 0, " ", false}},
      {"a up", up('a', kLinuxA), {K::KeyUp, 0, 0, "a", false}},
      // The key follows its place, the characters the keysym.
      {"AZERTY: the Q place types a", down('a', kLinuxQ), {K::KeyDown, 12, 0, "a", false}},
      {"AZERTY: the A place types q", down('q', kLinuxA), {K::KeyDown, 0, 0, "q", false}},
      // Under Alt alone a letter or digit types nothing, so the shortcut passes.
      {"Alt+a", down('a', kLinuxA, XState::kMod1), {K::KeyDown, 0, 0x80000, std::nullopt, false}},
      {"Alt+Shift+a", down('A', kLinuxA, XState::kMod1 | XState::kShift),
       {K::KeyDown, 0, 0xA0000, std::nullopt, false}},
      {"Alt+1", down('1', 2, XState::kMod1), {K::KeyDown, 18, 0x80000, std::nullopt, false}},
      {"Alt+comma keeps its character", down(',', 51, XState::kMod1), {K::KeyDown, 43, 0x80000, ",", false}},
      {"Super+c is Command+c", down('c', kLinuxC, XState::kMod4), {K::KeyDown, 8, 0x100000, "c", false}},
      {"IBus's Super bit", down('c', kLinuxC, XState::kSuper), {K::KeyDown, 8, 0x100000, "c", false}},
      // AltGr selects characters and flags nothing; Num Lock flags nothing.
      {"AltGr+e", down(0x20ac, kLinuxE, XState::kMod5), {K::KeyDown, 14, 0, "€", false}},
      {"Num Lock on", down('a', kLinuxA, XState::kMod2), {K::KeyDown, 0, 0, "a", false}},
      // A function keysym follows the keysym: Caps Lock remapped to Escape.
      {"Caps place gives Escape", down(keysym::kEscape, kLinuxCapsLock), {K::KeyDown, 53, 0, "\x1b", false}},
      // A virtual keyboard (wtype) puts its keys at codes of its own: the
      // space is still the space bar.
      {"space at the 5's place", down(' ', 6), {K::KeyDown, 49, 0, " ", false}},
      // Keysyms the mapper cannot read and keys without a place.
      {"Cyrillic (Unicode keysym)", down(0x1000444, kLinuxA), {K::KeyDown, 0, 0, "ф", false}},
      {"dead key", down(0xfe51, 40), {K::KeyDown, 39, 0, std::nullopt, false}},
      {"a keysym on no key", down(0x1004f60, 0), {K::KeyDown, KeyCode::kUnknown, 0, "你", false}},
      {"a letter on no key", down('k', 0), {K::KeyDown, 40, 0, "k", false}},
  };
  for (const Case& c : cases) {
    KeyMapper mapper;
    expectEvent(mapper.map(c.key), c.expected, c.label);
  }
}

TEST(KeyMapperTest, TheFrontEndsCharacterWins) {
  KeyMapper mapper;
  NativeKey key = down(0x6c6, kLinuxA);  // Cyrillic_ef, a legacy keysym
  EXPECT_EQ(mapper.map(key)->characters(), std::nullopt);
  key.unicode = U'ф';
  EXPECT_EQ(mapper.map(key)->characters(), "ф");
}

TEST(KeyMapperTest, ModifierKeysReportTheFlagsAfterTheEvent) {
  using K = KeyEventType;
  KeyMapper mapper;
  // X reports the state before each event.
  expectEvent(mapper.map(down(keysym::kShiftL, kLinuxLeftShift)), {K::FlagsChanged, 56, 0x20002, {}, false},
              "Shift_L down");
  expectEvent(mapper.map(up(keysym::kShiftL, kLinuxLeftShift, XState::kShift)),
              {K::FlagsChanged, 56, 0, {}, false}, "Shift_L up");

  // Both shifts: the flag stays while either is held; each has its own bit.
  mapper.map(down(keysym::kShiftL, kLinuxLeftShift));
  expectEvent(mapper.map(down(keysym::kShiftR, kLinuxRightShift, XState::kShift)),
              {K::FlagsChanged, 60, 0x20006, {}, false}, "Shift_R down too");
  expectEvent(mapper.map(down('A', kLinuxA, XState::kShift)), {K::KeyDown, 0, 0x20006, "A", false},
              "A with both");
  expectEvent(mapper.map(up(keysym::kShiftL, kLinuxLeftShift, XState::kShift)),
              {K::FlagsChanged, 56, 0x20004, {}, false}, "Shift_L up, Shift_R held");
  expectEvent(mapper.map(up(keysym::kShiftR, kLinuxRightShift, XState::kShift)),
              {K::FlagsChanged, 60, 0, {}, false}, "Shift_R up");

  struct Case {
    const char* label;
    uint32_t keysym, linux;
    uint16_t code;
    uint32_t raw;
  };
  const Case sides[] = {
      {"Control_L", keysym::kControlL, kLinuxLeftCtrl, 59, 0x40001},
      {"Control_R", keysym::kControlR, 97, 62, 0x42000},
      {"Alt_L", keysym::kAltL, kLinuxLeftAlt, 58, 0x80020},
      {"Alt_R", keysym::kAltR, kLinuxRightAlt, 61, 0x80040},
      {"Super_L", keysym::kSuperL, kLinuxLeftMeta, 55, 0x100008},
      {"Super_R", keysym::kSuperR, 126, 54, 0x100010},
      {"Meta_L (Shift+Alt_L)", keysym::kMetaL, kLinuxLeftAlt, 58, 0x80020},
      // Caps Lock remapped to Control acts as Control.
      {"Control_L on the Caps place", keysym::kControlL, kLinuxCapsLock, 59, 0x40001},
      {"AltGr", keysym::kIsoLevel3Shift, kLinuxRightAlt, 61, 0},
  };
  for (const Case& c : sides) {
    KeyMapper fresh;
    expectEvent(fresh.map(down(c.keysym, c.linux)), {K::FlagsChanged, c.code, c.raw, {}, false}, c.label);
  }
}

TEST(KeyMapperTest, CapsLockGivesOneEventPerPressWithTheLockItLeaves) {
  KeyMapper mapper;
  auto on = mapper.map(down(keysym::kCapsLock, kLinuxCapsLock));
  ASSERT_TRUE(on);
  EXPECT_EQ(on->type(), KeyEventType::FlagsChanged);
  EXPECT_EQ(on->keyCode(), 57);
  EXPECT_EQ(on->rawFlags(), 0x10000u);
  EXPECT_FALSE(mapper.map(up(keysym::kCapsLock, kLinuxCapsLock, XState::kLock)));
  auto off = mapper.map(down(keysym::kCapsLock, kLinuxCapsLock, XState::kLock));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->rawFlags(), 0u);
  EXPECT_FALSE(mapper.map(up(keysym::kCapsLock, kLinuxCapsLock, XState::kLock)));
}

TEST(KeyMapperTest, AModifierReleasedElsewhereIsForgotten) {
  KeyMapper mapper;
  mapper.map(down(keysym::kShiftL, kLinuxLeftShift));
  // Its release went to another program: the X state has no Shift now.
  EXPECT_EQ(mapper.map(down('a', kLinuxA))->rawFlags(), 0u);
  mapper.map(down(keysym::kControlR, 97));
  mapper.reset();
  EXPECT_EQ(mapper.map(down('c', kLinuxC, XState::kControl))->rawFlags(), 0x40000u);
}

TEST(KeyMapperTest, ToNativeGivesBackTheKeyAFrontEndForwards) {
  // Made in code: the US keysym and place.
  NativeKey left = KeyMapper::toNative(KeyEvent::keyDown(KeyCode::kLeftArrow));
  EXPECT_EQ(left, (NativeKey{keysym::kLeft, kLinuxLeft, 0, false, std::nullopt}));
  NativeKey backspaceUp = KeyMapper::toNative(KeyEvent::keyUp(KeyCode::kDelete));
  EXPECT_EQ(backspaceUp, (NativeKey{keysym::kBackSpace, kLinuxBackspace, 0, true, std::nullopt}));
  NativeKey shiftedA = KeyMapper::toNative(KeyEvent::keyDown(KeyCode::kA, ModifierFlag::kShift));
  EXPECT_EQ(shiftedA, (NativeKey{'A', kLinuxA, XState::kShift, false, std::nullopt}));
  // The typed character names the keysym.
  EXPECT_EQ(KeyMapper::toNative(KeyEvent::keyDown(KeyCode::kA, 0, "q")).keysym, uint32_t{'q'});

  // From a native key: that key, unchanged.
  KeyMapper mapper;
  const NativeKey azertyA = down('a', kLinuxQ, XState::kMod2);
  EXPECT_EQ(KeyMapper::toNative(*mapper.map(azertyA)), azertyA);
}

TEST(KeyTableTest, CodesAreUniquePerLinuxKeyAndEveryPrintableKeyTypesTwoCharacters) {
  std::set<uint16_t> linuxCodes;
  size_t printable = 0;
  for (const KeyInfo& key : keyTable()) {
    EXPECT_TRUE(linuxCodes.insert(key.linuxCode).second) << "Linux code " << key.linuxCode << " twice";
    EXPECT_EQ(keyByMacCode(key.macCode)->macCode, key.macCode);
    if (key.printable()) {
      ++printable;
      EXPECT_TRUE(keysym::toUnicode(key.keysym)) << key.name;
      EXPECT_TRUE(keysym::toUnicode(key.shiftedKeysym)) << key.name;
    }
    if (key.keysym != 0) {
      EXPECT_EQ(keysym::fromName(key.name), key.keysym) << key.name;
    }
  }
  EXPECT_EQ(printable, 48u);  // 26 letters, 10 digits, 11 punctuation keys, Space
  // Every US character has its key.
  for (char32_t c = 0x20; c < 0x7f; ++c) {
    EXPECT_TRUE(keyByKeysym(c)) << static_cast<char>(c);
  }
}

}  // namespace
}  // namespace zanvo
