// NumString: nine-key (telephone keypad) input. Keys 2-9 stand for the letter
// groups abc def ghi jkl mno pqrs tuv wxyz; a syllable is typed as one digit
// per letter ("94264" is zhang or xiang).
//
// num2py_dict maps a digit string of 1 to 6 digits to the codes of every
// syllable spelled with those digits, in PyString::i2s_dict order: 224 keys,
// 436 codes. It is derived from i2s_dict, leaving out lo, zhei and biang, so
// "56" and "9434" are no keys.
//
// Thread-safety: the one instance is built on first use (concurrent first
// users wait) and only read afterwards; every operation may run on any thread.
#ifndef ZANVO_ENGINE_PYDATA_NUM_STRING_H_
#define ZANVO_ENGINE_PYDATA_NUM_STRING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/pyData/py_string.h"

namespace zanvo {

class NumString {
 public:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Num2PyDict = std::unordered_map<std::string, std::vector<int32_t>, KeyHash, std::equal_to<>>;

  static const NumString& shared();

  const Num2PyDict& num2py_dict() const { return num2py_dict_; }

  // The codes stored for exactly `n`, or nullptr when `n` is no key.
  const std::vector<int32_t>* num2py(std::string_view n) const;

  // Splits `n` at apostrophes (empty pieces skipped) and each piece into the
  // longest keys, from the left or, with `reverse`, from the right; a
  // character that begins (ends) no key is dropped. One position per key, in
  // input order: 326426 -> [fang dang][bo ao an], reversed [fa da][niao ...].
  PyCodeList nums2pylist_i(std::string_view n, bool reverse) const;
  // The same with every code spelled out (bare initials as "zh", "b", ...).
  PyStringList nums2pylist(std::string_view n, bool reverse) const;

  // The keypad digit of a lowercase letter, or 0.
  static char keypadDigit(char letter);

 private:
  NumString();

  Num2PyDict num2py_dict_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_PYDATA_NUM_STRING_H_
