// TapKeyFilter: what the tap may report of the keys it hears.
#include "platform/x11/tap_key_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvo::x11 {
namespace {

// One key of a sequence: a modifier by its Mac code, or another key (-1).
struct Step {
  int code;
  bool press;
  // Left out in most steps, so {56, true} is a first press and {56, true, true} the keyboard
  // repeating it.
  bool repeat = false;
};

// Feeds the steps to one filter in order and collects describe() of each event that comes back. A
// step without an event adds no entry, so comparing the whole list also checks where the filter
// must stay silent.
std::vector<std::string> run(TapKeyFilter& filter, const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& step : steps) {
    const std::optional<KeyEvent> event =
        step.code < 0 ? filter.otherKey(step.press, step.repeat)
                      : filter.modifierKey(static_cast<uint16_t>(step.code), step.press, step.repeat);
    if (event) out.push_back(event->describe());
  }
  return out;
}

TEST(TapKeyFilterTest, ReportsModifiersAndAnotherKeyOnlyWhileOneIsHeld) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> expected;
  };
  // The flags are the modifier's common bit with its left or right bit: 56 gives 0x20000 | 0x2 =
  // 0x20002, 60 adds 0x4 for 0x20006, and once 56 is up 0x20004 is left, because the other Shift
  // still holds the common bit. In the Caps Lock case the -1 press comes while the lock is on and
  // yields nothing: the lock is no held modifier.
  const std::vector<Case> cases = {
      {"a Shift tap", {{56, true}, {56, false}}, {"flags 56 0x20002", "flags 56 0x0"}},
      {"both Shifts, left up first",
       {{56, true}, {60, true}, {56, false}, {60, false}},
       {"flags 56 0x20002", "flags 60 0x20006", "flags 56 0x20004", "flags 60 0x0"}},
      {"typing without a modifier", {{-1, true}, {-1, false}, {-1, true}, {-1, false}}, {}},
      {"Control+key, then the key again after Control",
       {{59, true}, {-1, true}, {-1, false}, {59, false}, {-1, true}, {-1, false}},
       {"flags 59 0x40001", "down 65535 0x40001", "flags 59 0x0"}},
      {"right Control, Option, Command",
       {{62, true}, {62, false}, {58, true}, {58, false}, {54, true}, {54, false}},
       {"flags 62 0x42000", "flags 62 0x0", "flags 58 0x80020", "flags 58 0x0", "flags 54 0x100010", "flags 54 0x0"}},
      {"Caps Lock on press only",
       {{57, true}, {57, false}, {-1, true}, {57, true}, {57, false}},
       {"flags 57 0x10000", "flags 57 0x0"}},
      {"repeats of a held modifier and of another key",
       {{56, true}, {56, true, true}, {-1, true}, {-1, true, true}, {56, false}},
       {"flags 56 0x20002", "down 65535 0x20002", "flags 56 0x0"}},
      {"a release of a key that is not down",
       {{56, true}, {56, false}, {56, false}, {60, false}},
       {"flags 56 0x20002", "flags 56 0x0"}},
  };
  for (const Case& c : cases) {
    // A new filter for each case, so that no held key or lock state carries over to the next.
    TapKeyFilter filter;
    EXPECT_EQ(run(filter, c.steps), c.expected) << c.what;
  }
}

TEST(TapKeyFilterTest, AnotherKeyCarriesNoCodeAndNoCharacters) {
  TapKeyFilter filter;
  // The lock alone would not make otherKey report. Once Shift is held it does, and the lock's bit
  // then appears in the flags beside Shift's.
  filter.setCapsLocked(true);
  filter.modifierKey(KeyCode::kShift, true, false);
  const std::optional<KeyEvent> other = filter.otherKey(true, false);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->keyCode(), KeyCode::kUnknown);
  EXPECT_FALSE(other->characters());
  EXPECT_EQ(other->native(), NativeKey{});
  EXPECT_EQ(other->rawFlags(), ModifierFlag::kCapsLock | ModifierFlag::kShift | DeviceFlag::kLeftShift);
  EXPECT_FALSE(filter.modifierKey(KeyCode::kA, true, false)) << "a letter's code is no modifier";
}

}  // namespace
}  // namespace zanvo::x11
