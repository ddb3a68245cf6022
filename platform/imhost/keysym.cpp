#include "platform/imhost/keysym.h"

#include <cstdio>
#include <utility>

#include "platform/imhost/key_table.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo::keysym {
namespace {

constexpr uint32_t kUnicodeBase = 0x01000000;

// Names beyond those of the key table's rows.
constexpr std::pair<std::string_view, uint32_t> kMoreNames[] = {
    {"ISO_Left_Tab", kIsoLeftTab},
    {"Meta_L", kMetaL},
    {"Meta_R", kMetaR},
    {"Hyper_L", kHyperL},
    {"Hyper_R", kHyperR},
    {"ISO_Level3_Shift", kIsoLevel3Shift},
    {"ISO_Level5_Shift", kIsoLevel5Shift},
    {"Mode_switch", kModeSwitch},
    {"Help", 0xff6a},
    {"Clear", 0xff0b},
    {"Prior", 0xff55},
    {"Next", 0xff56},
    {"KP_Space", 0xff80},
    {"KP_Tab", 0xff89},
    {"KP_Home", 0xff95},
    {"KP_Left", 0xff96},
    {"KP_Up", 0xff97},
    {"KP_Right", 0xff98},
    {"KP_Down", 0xff99},
    {"KP_Prior", 0xff9a},
    {"KP_Next", 0xff9b},
    {"KP_End", 0xff9c},
    {"KP_Begin", 0xff9d},
    {"KP_Insert", 0xff9e},
    {"KP_Delete", 0xff9f},
    {"exclam", '!'},
    {"quotedbl", '"'},
    {"numbersign", '#'},
    {"dollar", '$'},
    {"percent", '%'},
    {"ampersand", '&'},
    {"parenleft", '('},
    {"parenright", ')'},
    {"asterisk", '*'},
    {"plus", '+'},
    {"colon", ':'},
    {"less", '<'},
    {"greater", '>'},
    {"question", '?'},
    {"at", '@'},
    {"asciicircum", '^'},
    {"underscore", '_'},
    {"braceleft", '{'},
    {"bar", '|'},
    {"braceright", '}'},
    {"asciitilde", '~'},
};

}  // namespace

std::optional<char32_t> toUnicode(uint32_t keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return keysym;
  if (keysym >= kUnicodeBase + 0x100 && keysym <= kUnicodeBase + 0x10ffff) {
    const char32_t c = keysym - kUnicodeBase;
    if (c >= 0xd800 && c <= 0xdfff) return std::nullopt;
    return c;
  }
  switch (keysym) {
    case kEscape:
      return 0x1b;
    case 0xff80:  // KP_Space
      return ' ';
    case 0xffaa:
      return '*';
    case 0xffab:
      return '+';
    case 0xffac:  // KP_Separator
      return ',';
    case 0xffad:
      return '-';
    case 0xffae:
      return '.';
    case 0xffaf:
      return '/';
    case 0xffbd:
      return '=';
    case 0x20ac:  // EuroSign
      return 0x20ac;
    default:
      break;
  }
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return U'0' + (keysym - 0xffb0);
  return std::nullopt;
}

uint32_t fromUnicode(char32_t c) {
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return kUnicodeBase + c;
}

bool isKeypad(uint32_t keysym) { return keysym >= 0xff80 && keysym <= 0xffbd; }

bool isModifier(uint32_t keysym) {
  return (keysym >= kShiftL && keysym <= kHyperR) || keysym == kModeSwitch || keysym == kNumLock ||
         (keysym >= 0xfe01 && keysym <= 0xfe13);  // ISO level and group shifts and locks
}

bool isSpecial(uint32_t keysym) {
  if (keysym == kIsoLeftTab) return true;
  if (keysym >= 0x1008ff00 && keysym <= 0x1008ffff) return true;  // XF86 multimedia keys
  if (keysym < 0xff00 || keysym > 0xffff || isModifier(keysym)) return false;
  if (keysym == kEscape) return false;
  if (isKeypad(keysym)) {
    // The keypad's function keysyms; its digits and operators type.
    return keysym == 0xff89 || keysym == kKpEnter || (keysym >= 0xff91 && keysym <= 0xff9f);
  }
  return true;
}

std::optional<uint32_t> fromName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const KeyInfo& key : keyTable()) {
    if (key.keysym != 0 && key.name == name) return key.keysym;
  }
  for (const auto& [more, value] : kMoreNames) {
    if (more == name) return value;
  }
  if (name.size() > 1 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
      if (n > 35) return std::nullopt;
    }
    if (n >= 1) return 0xffbe + static_cast<uint32_t>(n - 1);
    return std::nullopt;
  }
  const std::u32string chars = utf8ToUtf32(name);
  if (chars.size() == 1) return fromUnicode(chars[0]);
  return std::nullopt;
}

std::string name(uint32_t keysym) {
  for (const KeyInfo& key : keyTable()) {
    if (key.keysym == keysym && !key.name.empty()) return std::string(key.name);
  }
  for (const auto& [more, value] : kMoreNames) {
    if (value == keysym) return std::string(more);
  }
  if (keysym >= 0xffbe && keysym <= 0xffe0) return "F" + std::to_string(keysym - 0xffbe + 1);
  if (auto c = toUnicode(keysym); c && *c > 0x20 && *c != 0x7f) return utf32ToUtf8(std::u32string(1, *c));
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", keysym);
  return hex;
}

}  // namespace zanvo::keysym
