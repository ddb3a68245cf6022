/*
 * Turns keypad digits into candidate syllable codes. The constructor inverts PyString's
 * code-to-spelling table into a map keyed by digit strings, and the splitting methods cut input
 * greedily into the longest keys of that map. The map does not change after construction.
 */
#include "engine/pyData/num_string.h"

#include <algorithm>

#include "engine/utils/string_pool.h"

namespace zanvo {
namespace {

// Keys hold at most six digits (chuang, shuang, zhuang).
constexpr size_t kLongestKey = 6;

}  // namespace

char NumString::keypadDigit(char letter) {
  static constexpr std::string_view kGroups[] = {"abc", "def", "ghi", "jkl",
                                                 "mno", "pqrs", "tuv", "wxyz"};
  // The group's index gives the digit: s is in group 5, so it maps to '7'.
  for (size_t i = 0; i < std::size(kGroups); ++i) {
    if (kGroups[i].find(letter) != std::string_view::npos) return static_cast<char>('2' + i);
  }
  return 0;
}

NumString::NumString() {
  // lo, zhei and biang are not offered on the keypad.
  for (const auto& [code, spelling] : PyString::i2s_dict()) {
    if (spelling == "lo" || spelling == "zhei" || spelling == "biang") continue;
    std::string key;
    for (char letter : spelling) key += keypadDigit(letter);
    // Spellings with the same digits share one key: zhang and xiang both land under 94264.
    num2py_dict_[key].push_back(code);
  }
}

const NumString& NumString::shared() {
  static const NumString instance;
  return instance;
}

const std::vector<int32_t>* NumString::num2py(std::string_view n) const {
  auto it = num2py_dict_.find(n);
  return it == num2py_dict_.end() ? nullptr : &it->second;
}

PyCodeList NumString::nums2pylist_i(std::string_view n, bool reverse) const {
  PyCodeList out;
  const auto pieces = StringPool::shared().getSplit(n, StringPool::APOSTROPHE);
  for (const std::string& piece : *pieces) {
    // Marks where this piece's output begins, so the reversal below leaves earlier pieces in
    // place.
    const size_t first = out.size();
    if (!reverse) {
      size_t at = 0;
      while (at < piece.size()) {
        size_t len = std::min(kLongestKey, piece.size() - at);
        for (; len > 0; --len) {
          if (const auto* codes = num2py(std::string_view(piece).substr(at, len))) {
            out.push_back(*codes);
            break;
          }
        }
        // When no key matches, len has reached 0; stepping by at least one drops that character
        // and keeps the loop moving.
        at += std::max<size_t>(len, 1);
      }
    } else {
      size_t end = piece.size();
      while (end > 0) {
        size_t len = std::min(kLongestKey, end);
        for (; len > 0; --len) {
          if (const auto* codes = num2py(std::string_view(piece).substr(end - len, len))) {
            out.push_back(*codes);
            break;
          }
        }
        end -= std::max<size_t>(len, 1);
      }
      // Keys were collected from the right end, so they are turned back into input order.
      std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }
  }
  return out;
}

PyStringList NumString::nums2pylist(std::string_view n, bool reverse) const {
  return PyString::pyList2s(nums2pylist_i(n, reverse));
}

}  // namespace zanvo
