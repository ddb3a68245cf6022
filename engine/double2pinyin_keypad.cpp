// Keypad digits read as double pinyin: a digit pair stands for every letter
// pair its two keys carry.
#include <algorithm>
#include <unordered_set>

#include "engine/constant/ze_config_delegate.h"
#include "engine/double2pinyin.h"

namespace zanvo {
namespace {

// Both members are views, which is sound here because the table below fills them from string
// literals.
struct KeypadKey {
  std::string_view key;
  std::vector<std::string_view> letters;
};

// The letters of each keypad key; the separator carries one empty letter.
// "0", "1" and everything else carry none.
const std::vector<std::string_view>* keypadLetters(std::string_view key) {
  // Built once on first use, which the language makes thread-safe, and kept until the program
  // ends, so the returned pointers stay valid.
  static const KeypadKey kKeys[] = {
      {"'", {""}},
      {"2", {"a", "b", "c"}},
      {"3", {"d", "e", "f"}},
      {"4", {"g", "h", "i"}},
      {"5", {"j", "k", "l"}},
      {"6", {"m", "n", "o"}},
      {"7", {"p", "q", "r", "s"}},
      {"8", {"t", "u", "v"}},
      {"9", {"w", "x", "y", "z"}},
  };
  for (const KeypadKey& k : kKeys) {
    if (k.key == key) return &k.letters;
  }
  return nullptr;
}

}  // namespace

std::vector<int32_t> Double2Pinyin::getT9Comb(std::string_view first, std::string_view second) const {
  std::vector<int32_t> codes;
  const auto* firstLetters = keypadLetters(first);
  const auto* secondLetters = second.empty() ? nullptr : keypadLetters(second);
  if (firstLetters != nullptr && secondLetters != nullptr) {
    // Pairs are tried with the first key's letters outermost: 2 and 3 give ad, ae, af, bd and so
    // on to cf.
    for (std::string_view a : *firstLetters) {
      if (a.empty()) continue;
      for (std::string_view b : *secondLetters) {
        // An apostrophe as `second` has letters, but only the empty one, so it yields nothing; a
        // "1" has none and takes the branch below.
        if (b.empty()) continue;
        const std::string pair = std::string(a) + std::string(b);
        // Unlike the letter walk, a special entry does not replace genPinyin: both are collected,
        // the special codes first.
        if (const auto* entry = find(special_, pair)) codes.insert(codes.end(), entry->begin(), entry->end());
        const std::vector<int32_t> composed = genPinyin(a, b);
        codes.insert(codes.end(), composed.begin(), composed.end());
      }
    }
  } else if (firstLetters != nullptr) {
    for (std::string_view a : *firstLetters) {
      if (a.empty()) continue;
      if (const auto* entry = find(special_, a)) codes.insert(codes.end(), entry->begin(), entry->end());
      if (const auto* entry = find(sheng_, a)) {
        std::copy_if(entry->begin(), entry->end(), std::back_inserter(codes), [](int32_t c) { return c != 0; });
      }
      // The letter itself only while nothing else has been found.
      if (codes.empty()) {
        // The test covers the letters before this one too: once an earlier letter has given a
        // code, a later one without entries adds nothing.
        if (const auto code = PyString::pyCode(a)) codes.push_back(*code);
      }
    }
  }
  std::unordered_set<int32_t> seen;
  // The first occurrence stays, which preserves the order of preference. The set is captured by
  // reference because the algorithm may copy the predicate.
  std::erase_if(codes, [&seen](int32_t c) { return !seen.insert(c).second; });
  return codes;
}

PyCodeList Double2Pinyin::translate_i_number(std::string_view str) const {
  PyCodeList positions;
  if (str.empty() || (configManager_ && configManager_->quanPin())) return positions;
  bool badPy = false;
  for (const std::string& segment : segments(str)) {
    const std::vector<std::string_view> keys = splitKeys(segment);
    for (size_t i = 0; i < keys.size(); i += 2) {
      // A last odd digit is passed with an empty partner: "234" becomes (2, 3) and (4, ""). The
      // step is two even when the pair has no readings.
      std::vector<int32_t> readings = getT9Comb(keys[i], i + 1 < keys.size() ? keys[i + 1] : std::string_view());
      if (badPy) readings.clear();
      // In "1123" the pair 11 has no letters, so 23 is blanked as well and two empty positions
      // result.
      if (readings.empty()) badPy = true;
      positions.push_back(std::move(readings));
    }
  }
  return positions;
}

PyStringList Double2Pinyin::translate_s_number(std::string_view str) const {
  return PyString::pyList2s(translate_i_number(str));
}

}  // namespace zanvo
