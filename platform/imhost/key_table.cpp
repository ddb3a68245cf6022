#include "platform/imhost/key_table.h"

#include "platform/imhost/key_event.h"
#include "platform/imhost/keysym.h"

namespace zanvo {
namespace {

// Mac code, Linux code, US keysym, with Shift, name, added flags, special.
// A Mac code that two PC keys share is listed first with its own key, which
// is the one synthesised keys use.
constexpr KeyInfo kKeys[] = {
    {0, 30, 'a', 'A', "a", 0, false},
    {1, 31, 's', 'S', "s", 0, false},
    {2, 32, 'd', 'D', "d", 0, false},
    {3, 33, 'f', 'F', "f", 0, false},
    {4, 35, 'h', 'H', "h", 0, false},
    {5, 34, 'g', 'G', "g", 0, false},
    {6, 44, 'z', 'Z', "z", 0, false},
    {7, 45, 'x', 'X', "x", 0, false},
    {8, 46, 'c', 'C', "c", 0, false},
    {9, 47, 'v', 'V', "v", 0, false},
    {10, 86, 0, 0, "", 0, false},  // the ISO key beside Left Shift
    {11, 48, 'b', 'B', "b", 0, false},
    {12, 16, 'q', 'Q', "q", 0, false},
    {13, 17, 'w', 'W', "w", 0, false},
    {14, 18, 'e', 'E', "e", 0, false},
    {15, 19, 'r', 'R', "r", 0, false},
    {16, 21, 'y', 'Y', "y", 0, false},
    {17, 20, 't', 'T', "t", 0, false},
    {18, 2, '1', '!', "1", 0, false},
    {19, 3, '2', '@', "2", 0, false},
    {20, 4, '3', '#', "3", 0, false},
    {21, 5, '4', '$', "4", 0, false},
    {22, 7, '6', '^', "6", 0, false},
    {23, 6, '5', '%', "5", 0, false},
    {24, 13, '=', '+', "equal", 0, false},
    {25, 10, '9', '(', "9", 0, false},
    {26, 8, '7', '&', "7", 0, false},
    {27, 12, '-', '_', "minus", 0, false},
    {28, 9, '8', '*', "8", 0, false},
    {29, 11, '0', ')', "0", 0, false},
    {30, 27, ']', '}', "bracketright", 0, false},
    {31, 24, 'o', 'O', "o", 0, false},
    {32, 22, 'u', 'U', "u", 0, false},
    {33, 26, '[', '{', "bracketleft", 0, false},
    {34, 23, 'i', 'I', "i", 0, false},
    {35, 25, 'p', 'P', "p", 0, false},
    {36, 28, keysym::kReturn, 0, "Return", 0, true},
    {37, 38, 'l', 'L', "l", 0, false},
    {38, 36, 'j', 'J', "j", 0, false},
    {39, 40, '\'', '"', "apostrophe", 0, false},
    {40, 37, 'k', 'K', "k", 0, false},
    {41, 39, ';', ':', "semicolon", 0, false},
    {42, 43, '\\', '|', "backslash", 0, false},
    {43, 51, ',', '<', "comma", 0, false},
    {44, 53, '/', '?', "slash", 0, false},
    {45, 49, 'n', 'N', "n", 0, false},
    {46, 50, 'm', 'M', "m", 0, false},
    {47, 52, '.', '>', "period", 0, false},
    {48, 15, keysym::kTab, 0, "Tab", 0, true},
    {49, 57, ' ', ' ', "space", 0, false},
    {50, 41, '`', '~', "grave", 0, false},
    {51, 14, keysym::kBackSpace, 0, "BackSpace", 0, true},
    {53, 1, keysym::kEscape, 0, "Escape", 0, false},
    {54, 126, keysym::kSuperR, 0, "Super_R", 0, false},
    {55, 125, keysym::kSuperL, 0, "Super_L", 0, false},
    {56, 42, keysym::kShiftL, 0, "Shift_L", 0, false},
    {57, 58, keysym::kCapsLock, 0, "Caps_Lock", 0, false},
    {58, 56, keysym::kAltL, 0, "Alt_L", 0, false},
    {59, 29, keysym::kControlL, 0, "Control_L", 0, false},
    {60, 54, keysym::kShiftR, 0, "Shift_R", 0, false},
    {61, 100, keysym::kAltR, 0, "Alt_R", 0, false},
    {62, 97, keysym::kControlR, 0, "Control_R", 0, false},
    {64, 187, 0xffce, 0, "F17", ModifierFlag::kFunction, true},
    {65, 83, 0xffae, 0, "KP_Decimal", ModifierFlag::kNumericPad, false},
    {67, 55, 0xffaa, 0, "KP_Multiply", ModifierFlag::kNumericPad, false},
    {69, 78, 0xffab, 0, "KP_Add", ModifierFlag::kNumericPad, false},
    {71, 69, keysym::kNumLock, 0, "Num_Lock", ModifierFlag::kNumericPad, true},
    {72, 115, 0x1008ff13, 0, "XF86AudioRaiseVolume", 0, true},
    {73, 114, 0x1008ff11, 0, "XF86AudioLowerVolume", 0, true},
    {74, 113, 0x1008ff12, 0, "XF86AudioMute", 0, true},
    {75, 98, 0xffaf, 0, "KP_Divide", ModifierFlag::kNumericPad, false},
    {76, 96, keysym::kKpEnter, 0, "KP_Enter", ModifierFlag::kNumericPad, true},
    {78, 74, 0xffad, 0, "KP_Subtract", ModifierFlag::kNumericPad, false},
    {79, 188, 0xffcf, 0, "F18", ModifierFlag::kFunction, true},
    {80, 189, 0xffd0, 0, "F19", ModifierFlag::kFunction, true},
    {81, 117, 0xffbd, 0, "KP_Equal", ModifierFlag::kNumericPad, false},
    {82, 82, 0xffb0, 0, "KP_0", ModifierFlag::kNumericPad, false},
    {83, 79, 0xffb1, 0, "KP_1", ModifierFlag::kNumericPad, false},
    {84, 80, 0xffb2, 0, "KP_2", ModifierFlag::kNumericPad, false},
    {85, 81, 0xffb3, 0, "KP_3", ModifierFlag::kNumericPad, false},
    {86, 75, 0xffb4, 0, "KP_4", ModifierFlag::kNumericPad, false},
    {87, 76, 0xffb5, 0, "KP_5", ModifierFlag::kNumericPad, false},
    {88, 77, 0xffb6, 0, "KP_6", ModifierFlag::kNumericPad, false},
    {89, 71, 0xffb7, 0, "KP_7", ModifierFlag::kNumericPad, false},
    {90, 190, 0xffd1, 0, "F20", ModifierFlag::kFunction, true},
    {91, 72, 0xffb8, 0, "KP_8", ModifierFlag::kNumericPad, false},
    {92, 73, 0xffb9, 0, "KP_9", ModifierFlag::kNumericPad, false},
    {93, 124, 0, 0, "", 0, false},  // JIS Yen
    {94, 89, 0, 0, "", 0, false},   // JIS Ro (underscore)
    {95, 121, 0xffac, 0, "KP_Separator", ModifierFlag::kNumericPad, false},
    {96, 63, 0xffc2, 0, "F5", ModifierFlag::kFunction, true},
    {97, 64, 0xffc3, 0, "F6", ModifierFlag::kFunction, true},
    {98, 65, 0xffc4, 0, "F7", ModifierFlag::kFunction, true},
    {99, 61, 0xffc0, 0, "F3", ModifierFlag::kFunction, true},
    {100, 66, 0xffc5, 0, "F8", ModifierFlag::kFunction, true},
    {101, 67, 0xffc6, 0, "F9", ModifierFlag::kFunction, true},
    {102, 123, 0xff34, 0, "Hangul_Hanja", 0, true},
    {103, 87, 0xffc8, 0, "F11", ModifierFlag::kFunction, true},
    {104, 122, 0xff31, 0, "Hangul", 0, true},
    {105, 183, 0xffca, 0, "F13", ModifierFlag::kFunction, true},
    {105, 99, 0xff61, 0, "Print", ModifierFlag::kFunction, true},
    {106, 186, 0xffcd, 0, "F16", ModifierFlag::kFunction, true},
    {107, 184, 0xffcb, 0, "F14", ModifierFlag::kFunction, true},
    {107, 70, 0xff14, 0, "Scroll_Lock", ModifierFlag::kFunction, true},
    {109, 68, 0xffc7, 0, "F10", ModifierFlag::kFunction, true},
    {110, 127, 0xff67, 0, "Menu", 0, true},
    {111, 88, 0xffc9, 0, "F12", ModifierFlag::kFunction, true},
    {113, 185, 0xffcc, 0, "F15", ModifierFlag::kFunction, true},
    {113, 119, 0xff13, 0, "Pause", ModifierFlag::kFunction, true},
    {114, 110, 0xff63, 0, "Insert", ModifierFlag::kFunction, true},
    {115, 102, 0xff50, 0, "Home", ModifierFlag::kFunction, true},
    {116, 104, 0xff55, 0, "Page_Up", ModifierFlag::kFunction, true},
    {117, 111, 0xffff, 0, "Delete", ModifierFlag::kFunction, true},
    {118, 62, 0xffc1, 0, "F4", ModifierFlag::kFunction, true},
    {119, 107, 0xff57, 0, "End", ModifierFlag::kFunction, true},
    {120, 60, 0xffbf, 0, "F2", ModifierFlag::kFunction, true},
    {121, 109, 0xff56, 0, "Page_Down", ModifierFlag::kFunction, true},
    {122, 59, 0xffbe, 0, "F1", ModifierFlag::kFunction, true},
    {123, 105, keysym::kLeft, 0, "Left", ModifierFlag::kNumericPad | ModifierFlag::kFunction, true},
    {124, 106, keysym::kRight, 0, "Right", ModifierFlag::kNumericPad | ModifierFlag::kFunction, true},
    {125, 108, 0xff54, 0, "Down", ModifierFlag::kNumericPad | ModifierFlag::kFunction, true},
    {126, 103, 0xff52, 0, "Up", ModifierFlag::kNumericPad | ModifierFlag::kFunction, true},
};

// Keysyms that other levels or layouts put on a key of the table.
struct Alias {
  uint32_t keysym;
  uint16_t macCode;
  bool shifted;
};
constexpr Alias kAliases[] = {
    {keysym::kIsoLeftTab, KeyCode::kTab, true},
    {keysym::kMetaL, KeyCode::kOption, false},
    {keysym::kMetaR, KeyCode::kRightOption, false},
    {keysym::kHyperL, KeyCode::kCommand, false},
    {keysym::kHyperR, KeyCode::kRightCommand, false},
    {keysym::kIsoLevel3Shift, KeyCode::kRightOption, false},
    {0xff6a, KeyCode::kHelp, false},  // Help
    {0xff0b, 71, false},              // Clear
    {0xff80, KeyCode::kSpace, false},  // KP_Space
    // The keypad with Num Lock off.
    {0xff9e, 82, false},  // KP_Insert
    {0xff9c, 83, false},  // KP_End
    {0xff99, 84, false},  // KP_Down
    {0xff9b, 85, false},  // KP_Next
    {0xff96, 86, false},  // KP_Left
    {0xff9d, 87, false},  // KP_Begin
    {0xff98, 88, false},  // KP_Right
    {0xff95, 89, false},  // KP_Home
    {0xff97, 91, false},  // KP_Up
    {0xff9a, 92, false},  // KP_Prior
    {0xff9f, 65, false},  // KP_Delete
};

}  // namespace

std::span<const KeyInfo> keyTable() { return kKeys; }

const KeyInfo* keyByMacCode(uint16_t macCode) {
  for (const KeyInfo& key : kKeys) {
    if (key.macCode == macCode) return &key;
  }
  return nullptr;
}

const KeyInfo* keyByLinuxCode(uint32_t linuxCode) {
  if (linuxCode == 0) return nullptr;
  for (const KeyInfo& key : kKeys) {
    if (key.linuxCode == linuxCode) return &key;
  }
  return nullptr;
}

std::optional<KeysymPlace> keyByKeysym(uint32_t keysym) {
  if (keysym == 0) return std::nullopt;
  for (const KeyInfo& key : kKeys) {
    if (key.keysym == keysym) return KeysymPlace{&key, false};
  }
  for (const KeyInfo& key : kKeys) {
    if (key.shiftedKeysym == keysym && key.shiftedKeysym != key.keysym) return KeysymPlace{&key, true};
  }
  for (const Alias& alias : kAliases) {
    if (alias.keysym == keysym) return KeysymPlace{keyByMacCode(alias.macCode), alias.shifted};
  }
  return std::nullopt;
}

}  // namespace zanvo
