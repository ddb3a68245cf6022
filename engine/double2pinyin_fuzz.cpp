// libFuzzer target of the double-pinyin scheme: any bytes that read as a
// property-list dictionary become a scheme, and typed keys of every kind
// translate through it without a crash. The first byte picks the keyboard
// layout (low bits) and whether the root is the scheme or its "Special"
// table alone (high bit).
#include <cstdint>
#include <string>

#include "engine/constant/keyboard_layout.h"
#include "engine/double2pinyin.h"
#include "engine/utils/plist_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  auto scheme = zanvo::parsePlistDict(zanvo::PlistBytes(data + 1, data + size));
  if (!scheme) return 0;
  if (mode & 0x80) scheme = zanvo::PlistDict{{"Special", zanvo::PlistValue(*scheme)}};
  const auto layouts = zanvo::allKeyboardLayouts();
  const zanvo::KeyboardLayout layout = layouts[(mode & 0x7f) % layouts.size()];
  const zanvo::Double2Pinyin d2p(nullptr, *scheme, layout);
  // Keys: the scheme's own keys and codes, then a fixed mix of letters,
  // digits, separators and stray bytes.
  std::string keys;
  for (const auto& table : {d2p.special(), d2p.sheng(), d2p.yun()}) {
    for (const auto& [key, codes] : table) keys += key;
  }
  keys += "nihao'zhongguo'x'vvuu;23'456'7'a\xe4\xbd\xa0\xff";
  for (const std::string& typed : {keys, keys.substr(0, keys.size() / 2), std::string("'")}) {
    d2p.translate_i_full(typed);
    d2p.translate_i_full_separated(typed);
    d2p.translate_i_onlyS(typed);
    d2p.translate_s_string(typed);
    d2p.translate_s_full(typed);
    d2p.translate_s_onlyS(typed);
    d2p.translate_s_number(typed);
    d2p.translate_i_number(typed);
    d2p.translateToSp(typed);
  }
  return 0;
}
