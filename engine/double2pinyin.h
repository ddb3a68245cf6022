// Double2Pinyin: the double-pinyin and keypad translator. It reads typed keys
// by a double-pinyin scheme (two keys per syllable: initial, then final) and
// answers syllable codes (engine/pyData/py_code.h): for each syllable
// position of the input, its readings in order of preference.
//
// The scheme is a property-list map:
//   "Version"  "2.0"; any other value (or a non-text) leaves every table empty
//   "Sheng"    key -> the initial(s) the key types first, "zh" or "z|zh"
//   "Yun"      key -> the final(s) the key types second, "uai|ing"
//   "Special"  key pair -> the syllable(s) it types directly ("aa" -> "a")
// Alternatives are separated by "|"; "van", "ve" and "vn" spell the finals
// uan, ue and un. An entry naming nothing known (the empty value included)
// holds the single code 0; in "Sheng" that marks the zero-initial key, whose
// finals form syllables such as ai or ang. A section or entry that is not a
// map or a text is ignored. Without usable tables the translation falls back
// to reading a key's own letter as an initial or a final.
//
// The translator is immutable once built: the tables never change. Read live
// from the configuration at every call: pinyinCorrectionLevel (the readings
// through neighbouring keys), quanPin (keypad input) and the fuzzy-pinyin
// switches. Keys are characters (code points) of the UTF-8 input, looked up
// exactly (no case folding). Nothing here fails on any input.
//
// DEBUG_MODE (off when the library loads) prints "[D2P DEBUG]" and
// "[D2P SEPARATED]" lines, which contain the typed keys.
//
// Thread-safety: every operation may run on any number of threads at once;
// the configuration delegate must answer from any thread (it does by
// contract, see ze_config_delegate.h).
#ifndef ZANVO_ENGINE_DOUBLE2PINYIN_H_
#define ZANVO_ENGINE_DOUBLE2PINYIN_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/constant/keyboard_layout.h"
#include "engine/pyData/py_string.h"
#include "engine/utils/plist_value.h"

namespace zanvo {

class ZEConfigDelegate;

// The readings of one key pair as typed (originals) and those reached by
// replacing one key with a neighbouring key (corrections).
struct SeparatedPinyin {
  std::vector<int32_t> originals;
  std::vector<int32_t> corrections;

  bool operator==(const SeparatedPinyin&) const = default;
  int32_t hashCode() const;
  // "SeparatedPinyin(originals=[1, 2], corrections=[])"
  std::string toString() const;
};

// One element per syllable position in both lists; corrections[i] belongs to
// originals[i].
struct SeparatedPyList {
  PyCodeList originals;
  PyCodeList corrections;

  bool operator==(const SeparatedPyList&) const = default;
  // "SeparatedPyList(originals=[[1], []], corrections=[[], []])"
  std::string toString() const;
};

class Double2Pinyin {
 public:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // Key -> codes in the written order of the alternatives, duplicates kept;
  // never an empty array.
  using KeyTable = std::unordered_map<std::string, std::vector<int32_t>, KeyHash, std::equal_to<>>;

  static inline std::atomic<bool> DEBUG_MODE{false};

  // Reads the scheme from `mapData`, or from config->inputPlanMap() when
  // `mapData` is empty. A null `config` reads as: no scheme, correction off,
  // no fuzzy pinyin, not full pinyin.
  Double2Pinyin(std::shared_ptr<const ZEConfigDelegate> config, const PlistDict& mapData,
                KeyboardLayout keyboardLayout);
  Double2Pinyin(std::shared_ptr<const ZEConfigDelegate> config, KeyboardLayout keyboardLayout)
      : Double2Pinyin(std::move(config), PlistDict{}, keyboardLayout) {}

  // One section of a scheme as a key table; entries whose value is not a
  // text are skipped.
  static KeyTable loadPyList(const PlistDict& pyMap);

  KeyboardLayout keyboardLayout() const { return keyboardLayout_; }
  const KeyTable& special() const { return special_; }
  const KeyTable& sheng() const { return sheng_; }
  const KeyTable& yun() const { return yun_; }
  const std::shared_ptr<const ZEConfigDelegate>& configManager() const { return configManager_; }
  // The configuration's pinyinCorrectionLevel, read now.
  int32_t correctionLevel() const;

  // ---- Letter keys ----

  // The readings of one key pair: the initials of `spS` (its "Sheng" entry,
  // else its own letter when that is an initial) with the finals of `spY`
  // (its "Yun" entry, else its own letter when that is a final), each widened
  // by fuzzy pinyin, combined in order and kept when a valid syllable.
  std::vector<int32_t> genPinyin(std::string_view spS, std::string_view spY) const;
  // genPinyin plus up to 2, 4 or 6 further codes (correction level 1, 2, 3+)
  // reached through a neighbouring key of `spS`, then of `spY`.
  SeparatedPinyin genPinyinSeparated(std::string_view spS, std::string_view spY) const;

  // Reads "'"-separated segments pair by pair ("Special" before genPinyin;
  // a pair without readings yields its first key's initials alone). Once a
  // position has no reading, every later position of the call is empty.
  PyCodeList translate_i_full(std::string_view pyStr) const;
  // The same walk with the corrected readings of each pair beside.
  SeparatedPyList translate_i_full_separated(std::string_view pyStr) const;
  // One position per character (the separator included), read as an initial.
  PyCodeList translate_i_onlyS(std::string_view pyStr) const;
  // The first reading of each position spelled out; " " for a position
  // without reading, "" for a code without spelling.
  std::vector<std::string> translate_s_array(std::string_view pyStr) const;
  // translate_s_array joined with "'".
  std::string translate_s_string(std::string_view pyStr) const;
  // The segments cut into key pairs (a last odd key alone); no scheme needed.
  std::vector<std::string> translateToSp(std::string_view pyStr) const;

  // ---- Keypad digits (2 abc ... 9 wxyz) ----

  // Every letter pair the two digits carry, read by the scheme ("Special",
  // then genPinyin), without repeats. With an empty or letterless `second`,
  // the letters of `first` alone are read as initials.
  std::vector<int32_t> getT9Comb(std::string_view first, std::string_view second) const;
  // Digit pairs per "'"-separated segment; empty while quanPin is on.
  PyCodeList translate_i_number(std::string_view str) const;

  // ---- Spelled forms: pyList2s of the integer forms, same shape ----
  PyStringList translate_s_full(std::string_view pyStr) const;
  PyStringList translate_s_number(std::string_view str) const;
  PyStringList translate_s_onlyS(std::string_view pyStr) const;

 private:
  // The characters of `text` as keys: one UTF-8 sequence each (a stray byte
  // alone).
  static std::vector<std::string_view> splitKeys(std::string_view text);
  // The non-empty "'"-separated segments of `text`.
  static std::vector<std::string> segments(std::string_view text);

  static const std::vector<int32_t>* find(const KeyTable& table, std::string_view key);

  // The readings of a key left alone at the end of a segment.
  std::vector<int32_t> singleKeyReadings(std::string_view key) const;
  // The readings of a first key whose pair gave nothing.
  std::vector<int32_t> firstKeyFallback(std::string_view key) const;

  KeyboardLayout keyboardLayout_;
  KeyTable special_;
  KeyTable sheng_;
  KeyTable yun_;
  std::shared_ptr<const ZEConfigDelegate> configManager_;
};

}  // namespace zanvo

template <>
struct std::hash<zanvo::SeparatedPinyin> {
  size_t operator()(const zanvo::SeparatedPinyin& p) const { return static_cast<size_t>(p.hashCode()); }
};

#endif  // ZANVO_ENGINE_DOUBLE2PINYIN_H_
