/*
 * Builds the lookup tables between pinyin spellings and codes and answers spelling, code and
 * validity queries from them. The macro lists expand into constant arrays; the first call of
 * tables() turns these into ordered maps and sets, and from those fills dense arrays indexed by
 * code. Spelling queries go through the hash maps, code queries mostly through the arrays after a
 * range check. The tables do not change after construction, so the references handed out can be
 * shared.
 */
#include "engine/pyData/py_string.h"

#include <array>

namespace zanvo {
namespace {

struct Spelling {
  std::string_view text;
  int32_t code;
};

// Spellings point at string literals, so the tables can hold views.
constexpr Spelling kSyllables[] = {
#define ZANVO_SYL(name, sheng, yun) {#sheng #yun, ShengMu::sheng | YunMu::yun},
#define ZANVO_FIN(yun) {#yun, YunMu::yun},
#define ZANVO_INI(sheng) {#sheng, ShengMu::sheng},
    ZANVO_PY_SYLLABLES(ZANVO_SYL, ZANVO_FIN, ZANVO_INI)
#undef ZANVO_SYL
#undef ZANVO_FIN
#undef ZANVO_INI
};

// The finals need their own list because some, such as ong, are no syllable by themselves and so
// have no entry of their own in kSyllables.
constexpr Spelling kFinals[] = {
#define ZANVO_FINAL(name, code) {#name, code},
    ZANVO_PY_FINALS(ZANVO_FINAL)
#undef ZANVO_FINAL
};

// Spellings with v that s2i_dict accepts besides the table's own. The first
// three follow "biang" in s2i_dict, the rest close it.
constexpr Spelling kAlternativesAfterBiang[] = {
    {"jv", PyCombo::ju}, {"xv", PyCombo::xu}, {"qv", PyCombo::qu}};
// These map to codes the table already has, so they work in one direction only: "jve" reads as the
// code of jue, which is written back as "jue".
constexpr Spelling kAlternativesAtEnd[] = {
    {"jve", PyCombo::jue}, {"qve", PyCombo::que}, {"lve", PyCombo::lue},
    {"nve", PyCombo::nue}, {"yve", PyCombo::yue}, {"xve", PyCombo::xue}};

// Every valid code is below this bound.
constexpr int32_t kCodeBound = 0x2000;

// Separate bits, because a code can have several: "a" is both valid and a final, while "ong" is a
// final but not valid.
enum CodeFlag : uint8_t { kValid = 1, kShengMu = 2, kYunMu = 4 };

// Initial parts, 0x80 mark included, index a table of 64 slots by code >> 7.
constexpr int shengMuSlot(int32_t shengmu) { return shengmu >> 7; }

// The maps and sets are initialised before the constructor body runs, and the body derives the
// arrays from them. PyString functions called during construction must not reach tables(), since
// re-entering the initialisation of its static is undefined.
struct Tables {
  Tables()
      : i2s(i2sEntries()),
        s2i(s2iEntries()),
        yunMuS2i(yunMuEntries()),
        yunMuSet(yunMuCodes()),
        shengMuSet(shengMuCodes()) {
    // -1 marks a code without a spelling; 0 cannot, as it is the position of the first syllable.
    spellingIndex.fill(-1);
    flags.fill(0);
    for (size_t i = 0; i < i2s.size(); ++i) {
      const int32_t code = i2s[i].first;
      spellingIndex[code] = static_cast<int16_t>(i);
      flags[code] |= kValid;
    }
    // Runs over the finals, not the syllables, so ong gets kYunMu although it has no kValid.
    for (int32_t code : yunMuSet) flags[code] |= kYunMu;
    for (int32_t code : shengMuSet) flags[code] |= kShengMu;

    // Each initial's syllables with a final, in i2s_dict order.
    for (const auto& [code, text] : i2s) {
      // Bare initials and finals standing alone are skipped, which leaves the combined syllables.
      // zhang (0xf8e) goes to slot 31 and zang (0xf0e) to slot 30, so z and zh stay apart although
      // they share a block.
      if (shengMuSet.contains(code) || yunMuSet.contains(code)) continue;
      const int32_t sheng = PyString::getShengMu(code);
      if (sheng == 0 || !shengMuSet.contains(sheng)) continue;
      fullPinyin[shengMuSlot(sheng)].push_back(code);
    }
  }

  static std::vector<std::pair<int32_t, std::string_view>> i2sEntries() {
    std::vector<std::pair<int32_t, std::string_view>> out;
    for (const Spelling& s : kSyllables) out.emplace_back(s.code, s.text);
    return out;
  }

  // Must not produce a spelling twice, or the OrderedMap constructor throws. The result is the 439
  // table spellings plus nine with v.
  static std::vector<std::pair<std::string_view, int32_t>> s2iEntries() {
    std::vector<std::pair<std::string_view, int32_t>> out;
    for (const Spelling& s : kSyllables) {
      out.emplace_back(s.text, s.code);
      if (s.text == "biang") {
        for (const Spelling& a : kAlternativesAfterBiang) out.emplace_back(a.text, a.code);
      }
    }
    for (const Spelling& a : kAlternativesAtEnd) out.emplace_back(a.text, a.code);
    return out;
  }

  static std::vector<std::pair<std::string_view, int32_t>> yunMuEntries() {
    std::vector<std::pair<std::string_view, int32_t>> out;
    for (const Spelling& f : kFinals) out.emplace_back(f.text, f.code);
    // A second spelling for the code of ue, so this map has one key more than yunMuSet has codes.
    out.emplace_back("ve", YunMu::ue);
    return out;
  }

  static std::vector<int32_t> yunMuCodes() {
    std::vector<int32_t> out;
    for (const Spelling& f : kFinals) out.push_back(f.code);
    return out;
  }

  // The bare initials close the syllable list in the set's own order.
  static std::vector<int32_t> shengMuCodes() {
    std::vector<int32_t> out;
    for (const Spelling& s : kSyllables) {
      // A final part of 0 is what identifies a bare initial.
      if (PyString::getYunMu(s.code) == 0) out.push_back(s.code);
    }
    return out;
  }

  OrderedMap<int32_t, std::string_view> i2s;
  OrderedMap<std::string_view, int32_t> s2i;
  OrderedMap<std::string_view, int32_t> yunMuS2i;
  OrderedSet<int32_t> yunMuSet;
  OrderedSet<int32_t> shengMuSet;
  // Dense copies of the code tables for the hot predicates.
  std::array<int16_t, kCodeBound> spellingIndex;
  std::array<uint8_t, kCodeBound> flags;
  std::array<std::vector<int32_t>, (kCodeBound >> 7)> fullPinyin;
};

const Tables& tables() {
  // Built on first use, with the language making sure that concurrent first callers wait for one
  // construction.
  static const Tables t;
  return t;
}

// The range check has to come first, since callers may pass any int32_t. Code 0 has no flags and
// gives false.
bool hasFlag(int32_t code, CodeFlag flag) {
  return code >= 0 && code < kCodeBound && (tables().flags[code] & flag) != 0;
}

}  // namespace

const OrderedMap<int32_t, std::string_view>& PyString::i2s_dict() { return tables().i2s; }
const OrderedMap<std::string_view, int32_t>& PyString::s2i_dict() { return tables().s2i; }
const OrderedMap<std::string_view, int32_t>& PyString::yunMu_s2i() { return tables().yunMuS2i; }
const OrderedSet<int32_t>& PyString::yunMuSet() { return tables().yunMuSet; }
const OrderedSet<int32_t>& PyString::shengMuSet() { return tables().shengMuSet; }

// An unknown spelling becomes 0 instead of being dropped, so positions and candidates keep their
// indexes.
PyCodeList PyString::pyList2i(const PyStringList& stringPyList) {
  const auto& s2i = tables().s2i;
  PyCodeList out;
  out.reserve(stringPyList.size());
  for (const auto& position : stringPyList) {
    std::vector<int32_t>& codes = out.emplace_back();
    codes.reserve(position.size());
    for (const std::string& py : position) {
      const int32_t* code = s2i.find(py);
      codes.push_back(code ? *code : 0);
    }
  }
  return out;
}

// A code without a spelling becomes an empty string, again to keep indexes aligned. Fuzzy
// expansion relies on this for variants like r + in, which is no syllable.
PyStringList PyString::pyList2s(const PyCodeList& intPyList) {
  PyStringList out;
  out.reserve(intPyList.size());
  for (const auto& position : intPyList) {
    std::vector<std::string>& texts = out.emplace_back();
    texts.reserve(position.size());
    for (int32_t code : position) texts.emplace_back(pyString(code).value_or(std::string_view()));
  }
  return out;
}

std::optional<int32_t> PyString::pyCode(std::string_view py) {
  const int32_t* code = tables().s2i.find(py);
  if (code == nullptr) return std::nullopt;
  return *code;
}

// Accepts finals that pyCode rejects, such as "ong" and "ve".
std::optional<int32_t> PyString::yunMuCode(std::string_view py) {
  const int32_t* code = tables().yunMuS2i.find(py);
  if (code == nullptr) return std::nullopt;
  return *code;
}

// The dense array gives the position in i2s, so no hashing is needed. The returned view points at
// a string literal and stays valid for the whole run.
std::optional<std::string_view> PyString::pyString(int32_t py) {
  if (py < 0 || py >= kCodeBound) return std::nullopt;
  const Tables& t = tables();
  const int16_t index = t.spellingIndex[py];
  if (index < 0) return std::nullopt;
  return t.i2s[index].second;
}

bool PyString::isValidPinyin(int32_t py) { return hasFlag(py, kValid); }
bool PyString::isValidPinyin(std::string_view py) { return tables().s2i.contains(py); }
bool PyString::isShengMu(int32_t py) { return hasFlag(py, kShengMu); }
// An unknown spelling turns into 0, which is no initial.
bool PyString::isShengMu(std::string_view py) { return isShengMu(pyCode(py).value_or(0)); }
bool PyString::isYunMu(int32_t py) { return hasFlag(py, kYunMu); }
// Asks the finals map directly, because going through pyCode would lose "ong" and the other finals
// that are no syllables.
bool PyString::isYunMu(std::string_view py) { return tables().yunMuS2i.contains(py); }

const std::vector<int32_t>& PyString::getFullPinyinForShengmu(int32_t shengmu) {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  static const std::vector<int32_t> kNone;
  // Checking the slot alone would not do: a full syllable such as 0xf81 also shifts to slot 31 and
  // would get the list for zh.
  if (!isShengMu(shengmu)) return kNone;
  return tables().fullPinyin[shengMuSlot(shengmu)];
}

namespace {

// `write` appends one element to the string; brackets and separators are added here. An empty list
// gives "[]", a list with one empty position "[[]]".
template <typename List, typename Write>
std::string join(const List& pyList, Write write) {
  std::string out = "[";
  for (size_t i = 0; i < pyList.size(); ++i) {
    if (i > 0) out += ", ";
    out += '[';
    for (size_t j = 0; j < pyList[i].size(); ++j) {
      if (j > 0) out += ", ";
      write(out, pyList[i][j]);
    }
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace

std::string joinToString(const PyCodeList& pyList) {
  // Codes are written in decimal, so zhang (0xf8e) appears as 3982.
  return join(pyList, [](std::string& out, int32_t code) { out += std::to_string(code); });
}

std::string joinToString(const PyStringList& pyList) {
  // Texts are added without quotes, so an empty one leaves only its separator: "[[lin, ]]".
  return join(pyList, [](std::string& out, const std::string& text) { out += text; });
}

}  // namespace zanvo
