// PyString: the tables of valid pinyin spellings and their syllable codes
// (py_code.h), the conversions between the two, and fuzzy-pinyin expansion.
//
// Syllable lists: a parsed input is a list of positions, each a list of
// alternative syllables, either as spellings (PyStringList) or as codes
// (PyCodeList).
//
// Tables (built once, on first use; never changed afterwards):
//   i2s_dict            code -> spelling; 439 entries: 404 syllables with an
//                       initial, the 12 finals that are syllables alone, the
//                       23 bare initials last. Its order is data.
//   s2i_dict            spelling -> code; 448 entries: i2s_dict reversed plus
//                       the alternatives jv qv xv jve qve xve yve lve nve,
//                       which map to the codes of ju qu xu jue que xue yue lue
//                       nue. "lv"/"nv" (final v) are syllables of their own.
//   yunMu_s2i           final spelling -> final code; 33 finals, then "ve".
//   yunMuSet            the 33 final codes, ascending.
//   shengMuSet          the 23 initial codes in the order b p m f d t n l g k h
//                       j q x zh ch sh r w y z c s.
// Lookups compare exactly: no trimming, no case folding.
//
// Thread-safety: every operation may run on any thread at once. Concurrent
// first users wait while the tables are built. Fuzzy expansion reads the
// switches of the configuration on every call; the configuration must answer
// from any thread.
#ifndef ZANVO_ENGINE_PYDATA_PY_STRING_H_
#define ZANVO_ENGINE_PYDATA_PY_STRING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pyData/ordered_table.h"
#include "engine/pyData/py_code.h"

namespace zanvo {

class ZEConfigDelegate;

using PyCodeList = std::vector<std::vector<int32_t>>;
using PyStringList = std::vector<std::vector<std::string>>;

// An inclusive range of syllable codes.
struct PyCodeRange {
  int32_t first;
  int32_t last;
  bool operator==(const PyCodeRange&) const = default;
};

class PyString {
 public:
  PyString() = delete;

  // ---- Tables ----
  static const OrderedMap<int32_t, std::string_view>& i2s_dict();
  static const OrderedMap<std::string_view, int32_t>& s2i_dict();
  static const OrderedMap<std::string_view, int32_t>& yunMu_s2i();
  static const OrderedSet<int32_t>& yunMuSet();
  static const OrderedSet<int32_t>& shengMuSet();

  // ---- Conversions ----
  // Same shape; a spelling without a code becomes 0.
  static PyCodeList pyList2i(const PyStringList& stringPyList);
  // Same shape; a code without a spelling becomes "".
  static PyStringList pyList2s(const PyCodeList& intPyList);

  // The code of a spelling (alternatives included), or none.
  static std::optional<int32_t> pyCode(std::string_view py);
  // The code of a final's spelling ("ve" included), or none.
  static std::optional<int32_t> yunMuCode(std::string_view py);
  // The spelling of a code, or none. The view points into static storage;
  // copy the view out (`*pyString(c)` in a range-for dangles the optional).
  static std::optional<std::string_view> pyString(int32_t py);

  static bool isValidPinyin(int32_t py);           // i2s_dict has py
  static bool isValidPinyin(std::string_view py);  // s2i_dict has py
  static bool isShengMu(int32_t py);               // one of the 23 initials
  static bool isShengMu(std::string_view py);      // isShengMu(pyCode(py) or 0)
  static bool isYunMu(int32_t py);                 // one of the 33 finals
  static bool isYunMu(std::string_view py);        // yunMuCode(py) has a value

  // The initial part (zh/ch/sh mark kept) and the final part of any integer.
  static constexpr int32_t getShengMu(int32_t py) { return py & ~kYunMuMask; }
  static constexpr int32_t getYunMu(int32_t py) { return py & kYunMuMask; }

  // The codes a bare initial stands for in a numeric range. For zh, ch and sh
  // (or any code with that initial part) the range is their own 64 codes; for
  // any other code it is py..py|0xff, so z, c and s also cover zh, ch, sh.
  static constexpr PyCodeRange getShengMuRange(int32_t py) {
    const int32_t base = getShengMu(py);
    if (base == ShengMu::zh || base == ShengMu::ch || base == ShengMu::sh) {
      return {base, py | kYunMuMask};
    }
    return {py, py | 0xff};
  }

  // The syllables with exactly this initial, in i2s_dict order (z excludes
  // zh-syllables); empty when `shengmu` is not an initial. Shared: never
  // changes and lives for the process.
  static const std::vector<int32_t>& getFullPinyinForShengmu(int32_t shengmu);

  // ---- Fuzzy pinyin ----
  // Switch pairs, both ways, in reading order:
  //   initials  c2ch c/ch, z2zh z/zh, s2sh s/sh, l2n l/n, f2h f/h, r2l r/l
  //   finals    an2ang an/ang and uan/uang, en2eng en/eng, in2ing in/ing
  // Variants are not checked against the valid syllables and never chain.

  // The initial variants of `py` (never `py` itself): at most two, n then r
  // only for an initial l with l2n and r2l on.
  static std::vector<int32_t> py2fuzzy_i_sheng(int32_t py, const ZEConfigDelegate& config);
  // The final variant of `py`: none or one code.
  static std::vector<int32_t> py2fuzzy_i_yun(int32_t py, const ZEConfigDelegate& config);
  // Each position becomes: its codes, then the initial variants of each code,
  // then the final variant of each code and of each initial variant. No
  // duplicate is removed. [zan] with z2zh and an2ang -> [zan zhan zang zhang].
  static PyCodeList py2fuzzy_i(const PyCodeList& pyList, const ZEConfigDelegate& config);
  // The same expansion, given and/or returned as spellings ("" for a variant
  // that is no valid syllable).
  static PyStringList py2fuzzy(const PyStringList& pyList, const ZEConfigDelegate& config);
  static PyStringList py2fuzzy(const PyCodeList& pyList, const ZEConfigDelegate& config);
};

// "[[256, 512], []]" and "[[zh, z], [ong]]"; an empty list gives "[]".
std::string joinToString(const PyCodeList& pyList);
std::string joinToString(const PyStringList& pyList);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_PYDATA_PY_STRING_H_
