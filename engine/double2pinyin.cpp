/*
 * Turns typed double-pinyin keys into syllable codes through three key tables that the constructor
 * fills once from a scheme and later calls only read. Text is cut at apostrophes by segments, then
 * into characters by splitKeys, and the walk takes two keys at a time: the special table first,
 * then genPinyin, then the first key alone. A key left over at the end of a segment goes through
 * singleKeyReadings. The spelled forms are built on the integer forms, so both have the same
 * positions. The configuration is asked again on each call, so fuzzy and correction settings take
 * effect without rebuilding the object.
 */
#include "engine/double2pinyin.h"

#include <algorithm>
#include <optional>

#include "engine/constant/value_hash.h"
#include "engine/constant/ze_config_delegate.h"
#include "engine/correction/keyboard_adjacency.h"
#include "engine/pyData/v_spelling.h"
#include "engine/utils/debug_trace.h"
#include "engine/utils/string_pool.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

std::string codesText(const std::vector<int32_t>& codes) {
  std::string out = "[";
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(codes[i]);
  }
  out += ']';
  return out;
}

std::string codesText(const std::vector<int32_t>* codes) { return codes ? codesText(*codes) : "null"; }

const char* flagText(bool flag) { return flag ? "true" : "false"; }

// Recognises the marker that loadPyList stores for an entry without a known code. Zeros are
// dropped from other entries, so 0 never stands beside another code in a table.
bool isSingleZero(const std::vector<int32_t>& codes) { return codes.size() == 1 && codes[0] == 0; }

// A section that is missing or not a map gives an empty table.
Double2Pinyin::KeyTable loadSection(const PlistDict& scheme, const std::string& key) {
  const auto it = scheme.find(key);
  if (it == scheme.end() || it->second.dict() == nullptr) return {};
  return Double2Pinyin::loadPyList(*it->second.dict());
}

// `text` cut at every "|", empty pieces kept; the empty text gives none.
std::vector<std::string_view> splitAlternatives(std::string_view text) {
  // The pieces are views into `text`, so the caller keeps that string alive while using them. "a|"
  // gives "a" and an empty piece, because the rest after the last bar is pushed even when nothing
  // is left.
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', start)) {
    pieces.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The one UTF-16 unit of a key, or none for a key of another length.
std::optional<char16_t> singleUnit(std::string_view key) {
  // The count is needed because a character above U+FFFF arrives as two units, and `unit` would
  // then hold just the second half. An empty key counts zero and also gives none.
  std::optional<char16_t> unit;
  size_t count = 0;
  forEachUtf16Unit(key, [&](uint16_t u) {
    unit = static_cast<char16_t>(u);
    ++count;
  });
  if (count != 1) return std::nullopt;
  return unit;
}

}  // namespace

// The sum is done in unsigned arithmetic, where overflow wraps; in int32_t it would be undefined.
// The factor 31 makes the result depend on which list holds which codes.
int32_t SeparatedPinyin::hashCode() const {
  const auto code = [](int32_t c) { return c; };
  return static_cast<int32_t>(31u * static_cast<uint32_t>(hashList(originals, code)) +
                              static_cast<uint32_t>(hashList(corrections, code)));
}

std::string SeparatedPinyin::toString() const {
  return "SeparatedPinyin(originals=" + codesText(originals) + ", corrections=" + codesText(corrections) + ")";
}

std::string SeparatedPyList::toString() const {
  return "SeparatedPyList(originals=" + joinToString(originals) + ", corrections=" + joinToString(corrections) +
         ")";
}

Double2Pinyin::Double2Pinyin(std::shared_ptr<const ZEConfigDelegate> config, const PlistDict& mapData,
                             KeyboardLayout keyboardLayout)
    : keyboardLayout_(keyboardLayout), configManager_(std::move(config)) {
  // Declared outside the `if` because `scheme` may refer to it until the constructor ends. The
  // delegate is reached through configManager_, since `config` has already been moved from.
  PlistDict fromConfig;
  if (mapData.empty() && configManager_) fromConfig = configManager_->inputPlanMap();
  const PlistDict& scheme = mapData.empty() ? fromConfig : mapData;

  const auto version = scheme.find("Version");
  const std::string* text = version == scheme.end() ? nullptr : version->second.string();
  // Leaving here keeps all three tables empty, a valid state: each find then answers null and
  // genPinyin works from the letters themselves.
  if (text == nullptr || *text != "2.0") return;
  special_ = loadSection(scheme, "Special");
  sheng_ = loadSection(scheme, "Sheng");
  yun_ = loadSection(scheme, "Yun");
}

Double2Pinyin::KeyTable Double2Pinyin::loadPyList(const PlistDict& pyMap) {
  KeyTable table;
  for (const auto& [key, value] : pyMap) {
    const std::string* text = value.string();
    if (text == nullptr) continue;
    // Kept in a named string because the pieces below are views into it.
    const std::string spelled = respelledV(*text);
    std::vector<int32_t> codes;
    for (std::string_view piece : splitAlternatives(spelled)) {
      // A piece is tried with pyCode first and as a final second. Unknown pieces and zero codes
      // are dropped singly, so one bad alternative does not cost the others their place or order.
      std::optional<int32_t> code = PyString::pyCode(piece);
      if (!code) code = PyString::yunMuCode(piece);
      if (code && *code != 0) codes.push_back(*code);
    }
    // Keeps the rule that a stored array is never empty. For an initial, the 0 also works as a
    // value: in genPinyin, 0 | final is the bare final, which is how a zero-initial key forms
    // syllables.
    if (codes.empty()) codes.push_back(0);
    table.insert_or_assign(key, std::move(codes));
  }
  return table;
}

int32_t Double2Pinyin::correctionLevel() const {
  return configManager_ ? configManager_->pinyinCorrectionLevel() : 0;
}

// The pointer leads into the table itself and stays good as long as the translator, whose tables
// do not change after construction. Null means the key is absent, which callers treat differently
// from an entry holding the single 0.
const std::vector<int32_t>* Double2Pinyin::find(const KeyTable& table, std::string_view key) {
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

// The keys are views into `text` and must not outlive it.
std::vector<std::string_view> Double2Pinyin::splitKeys(std::string_view text) {
  std::vector<std::string_view> keys;
  keys.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte announces the length, but only real continuation bytes are taken, so a cut-off
    // sequence ends early instead of swallowing the next key. With n starting at 1 the loop moves
    // on for any byte: "a\xe4\xbd\xa0\xff" gives three keys of 1, 3 and 1 bytes.
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t n = 1;
    while (n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    keys.push_back(text.substr(i, n));
    i += n;
  }
  return keys;
}

// Dropping empty pieces means leading, trailing and doubled apostrophes add no position: "'ab''c'"
// gives "ab" and "c".
std::vector<std::string> Double2Pinyin::segments(std::string_view text) {
  std::vector<std::string> out;
  const StringPool::SplitList pieces = StringPool::shared().getSplit(text, StringPool::APOSTROPHE);
  for (const std::string& piece : *pieces) {
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

std::vector<int32_t> Double2Pinyin::genPinyin(std::string_view spS, std::string_view spY) const {
  std::vector<int32_t> initials;
  // An entry in the table wins over the key's own letter, even when it is the single 0. The letter
  // is consulted only for a key the scheme does not list, and only if it is an initial; finals
  // below follow the same rule.
  if (const auto* entry = find(sheng_, spS)) {
    initials = *entry;
  } else if (const auto code = PyString::pyCode(spS); code && PyString::isShengMu(*code)) {
    initials.push_back(*code);
  }
  std::vector<int32_t> finals;
  if (const auto* entry = find(yun_, spY)) {
    finals = *entry;
  } else if (const auto code = PyString::pyCode(spY); code && PyString::isYunMu(*code)) {
    finals.push_back(*code);
  }
  if (configManager_) {
    // The size is fixed before the loop so that fuzzy codes appended here are not widened again.
    // Indexes are used because push_back may move the storage and break iterators.
    const size_t ownInitials = initials.size();
    for (size_t i = 0; i < ownInitials; ++i) {
      for (int32_t v : PyString::py2fuzzy_i_sheng(initials[i], *configManager_)) initials.push_back(v);
    }
    const size_t ownFinals = finals.size();
    for (size_t i = 0; i < ownFinals; ++i) {
      for (int32_t v : PyString::py2fuzzy_i_yun(finals[i], *configManager_)) finals.push_back(v);
    }
  }
  std::vector<int32_t> readings;
  // Preference order is initial first: initials {z, zh} with finals {uai, ing} try z+uai, z+ing,
  // zh+uai, zh+ing. The scheme's own codes precede the fuzzy ones in both lists. If either list is
  // empty, so is the result; duplicates are not removed.
  for (int32_t initial : initials) {
    for (int32_t final : finals) {
      if (PyString::isValidPinyin(initial | final)) readings.push_back(initial | final);
    }
  }
  return readings;
}

SeparatedPinyin Double2Pinyin::genPinyinSeparated(std::string_view spS, std::string_view spY) const {
  SeparatedPinyin result{genPinyin(spS, spY), {}};
  const int32_t level = correctionLevel();
  if (level < 1) return result;
  // Level 1 allows 2 corrections, level 2 allows 4, and any higher level 6.
  const size_t limit = level == 1 ? 2 : level == 2 ? 4 : 6;

  const KeyboardAdjacency& adjacency = KeyboardAdjacency::shared();
  // True once the limit is reached.
  const auto collect = [&](const std::vector<int32_t>& codes) {
    // A code already among the originals or corrections is skipped and uses up none of the limit.
    // The size is tested after each push, so the list cannot grow past the limit.
    for (int32_t code : codes) {
      if (std::find(result.originals.begin(), result.originals.end(), code) != result.originals.end() ||
          std::find(result.corrections.begin(), result.corrections.end(), code) != result.corrections.end()) {
        continue;
      }
      result.corrections.push_back(code);
      if (result.corrections.size() >= limit) return true;
    }
    return false;
  };
  // Only a key of one character has neighbours.
  const auto neighbours = [&](std::string_view key) -> const KeyboardAdjacency::Neighbours* {
    // A null result means this key is not varied at all, while the other key of the pair still can
    // be.
    const std::optional<char16_t> unit = singleUnit(key);
    return unit ? &adjacency.getAdjacent(*unit, keyboardLayout_) : nullptr;
  };

  // Carries the outcome of the first loop to the second: when neighbours of spS already fill the
  // limit, those of spY are not tried. Corrections of the first key therefore take precedence.
  bool done = false;
  if (const auto* ns = neighbours(spS)) {
    for (char16_t n : *ns) {
      const char key = static_cast<char>(n);
      // The assignment inside the condition is intended, as `done` is read after the loop. The
      // view covers the local `key` and is used only during this call.
      if ((done = collect(genPinyin(std::string_view(&key, 1), spY)))) break;
    }
  }
  if (!done) {
    if (const auto* ns = neighbours(spY)) {
      for (char16_t n : *ns) {
        const char key = static_cast<char>(n);
        if (collect(genPinyin(spS, std::string_view(&key, 1)))) break;
      }
    }
  }
  if (DEBUG_MODE.load(std::memory_order_relaxed) && !result.corrections.empty()) {
    writeTraceLine("[D2P SEPARATED] '" + std::string(spS) + std::string(spY) + "' -> " +
                   std::to_string(result.originals.size()) + " originals, " +
                   std::to_string(result.corrections.size()) + " corrections");
  }
  return result;
}

// The special table goes before the initials. A single 0 gives way to the key's own code, and is
// returned as it stands if the key has none. A key in neither table has no readings; its letter is
// not tried here, unlike in firstKeyFallback.
std::vector<int32_t> Double2Pinyin::singleKeyReadings(std::string_view key) const {
  const auto* entry = find(special_, key);
  if (entry == nullptr) entry = find(sheng_, key);
  if (entry == nullptr) return {};
  if (isSingleZero(*entry)) {
    if (const auto code = PyString::pyCode(key)) return {*code};
  }
  return *entry;
}

// Reached when a pair gave nothing, so only the first key counts. Both a missing entry and the
// single 0 lead to the key's own code; without one the position is empty, and the walk blanks what
// follows.
std::vector<int32_t> Double2Pinyin::firstKeyFallback(std::string_view key) const {
  const auto* entry = find(sheng_, key);
  if (entry != nullptr && !isSingleZero(*entry)) return *entry;
  if (const auto code = PyString::pyCode(key)) return {*code};
  return {};
}

PyCodeList Double2Pinyin::translate_i_full(std::string_view pyStr) const {
  PyCodeList positions;
  if (pyStr.empty()) return positions;
  const bool debug = DEBUG_MODE.load(std::memory_order_relaxed);
  if (debug) writeTraceLine("[D2P DEBUG] translate_i_full('" + std::string(pyStr) + "')");

  // Declared outside the segment loop, so an unreadable position also blanks the segments after
  // it.
  bool badPy = false;
  for (const std::string& segment : segments(pyStr)) {
    if (debug) writeTraceLine("[D2P DEBUG]   Processing segment: '" + segment + "'");
    const std::vector<std::string_view> keys = splitKeys(segment);
    size_t i = 0;
    while (i < keys.size()) {
      std::vector<int32_t> readings;
      if (i + 1 == keys.size()) {
        readings = singleKeyReadings(keys[i]);
        if (debug) {
          // Repeats the lookup order of singleKeyReadings for the trace alone; a change of order
          // there has to be made here too.
          const auto* specialEntry = find(special_, keys[i]);
          const auto* shengEntry = find(sheng_, keys[i]);
          const auto* entry = specialEntry ? specialEntry : shengEntry;
          writeTraceLine("[D2P DEBUG]     singleChar='" + std::string(keys[i]) + "': special=" +
                         codesText(specialEntry) + ", sheng=" + codesText(shengEntry) +
                         ", spells=" + codesText(entry ? *entry : std::vector<int32_t>{}));
          if (entry != nullptr && isSingleZero(*entry)) {
            writeTraceLine("[D2P DEBUG]       -> was [0], pyCode fallback: " + codesText(readings));
          }
        }
        i += 1;
      } else {
        const std::string pair = std::string(keys[i]) + std::string(keys[i + 1]);
        // Any special entry settles the pair, even the single 0, and genPinyin is then not asked.
        const auto* specialEntry = find(special_, pair);
        std::vector<int32_t> composed;
        if (specialEntry == nullptr) composed = genPinyin(keys[i], keys[i + 1]);
        readings = specialEntry ? *specialEntry : composed;
        if (debug) {
          writeTraceLine("[D2P DEBUG]     firstTwo='" + pair + "': special=" + codesText(specialEntry) +
                         ", genPinyin=" + (specialEntry ? std::string("null") : codesText(composed)) +
                         ", spells=" + codesText(readings));
        }
        if (!readings.empty()) {
          i += 2;
        } else {
          // Only one key is used up here, so the second key opens the next pair. If "ab" has no
          // readings in "abc", the positions are "a" and then "bc".
          readings = firstKeyFallback(keys[i]);
          if (debug) {
            const auto code = PyString::pyCode(keys[i]);
            writeTraceLine("[D2P DEBUG]       -> spells empty, fallback to sheng['" + std::string(keys[i]) +
                           "']=" + codesText(find(sheng_, keys[i])) +
                           ", pyCode=" + (code ? std::to_string(*code) : std::string("null")) +
                           ", final spells=" + codesText(readings));
          }
          i += 1;
        }
      }
      const bool wasBad = badPy;
      // Clearing comes after the keys were consumed, so the cut into positions is the same as
      // without a failure. The empty list is still pushed, keeping one element for each position.
      if (badPy) readings.clear();
      if (readings.empty()) badPy = true;
      if (debug) {
        writeTraceLine(std::string("[D2P DEBUG]     -> wasBadPy=") + flagText(wasBad) +
                       ", newBadPy=" + flagText(badPy) + ", finalSpells=" + codesText(readings));
      }
      positions.push_back(std::move(readings));
    }
  }
  if (debug) writeTraceLine("[D2P DEBUG]   Result size: " + std::to_string(positions.size()));
  return positions;
}

// Single keys, special pairs and fallbacks get no corrections; only pairs read by
// genPinyinSeparated do.
SeparatedPyList Double2Pinyin::translate_i_full_separated(std::string_view pyStr) const {
  SeparatedPyList result;
  if (pyStr.empty()) return result;
  bool badPy = false;
  for (const std::string& segment : segments(pyStr)) {
    const std::vector<std::string_view> keys = splitKeys(segment);
    size_t i = 0;
    while (i < keys.size()) {
      SeparatedPinyin position;
      if (i + 1 == keys.size()) {
        position.originals = singleKeyReadings(keys[i]);
        i += 1;
      } else if (const auto* entry = find(special_, std::string(keys[i]) + std::string(keys[i + 1]))) {
        position.originals = *entry;
        i += 2;
      } else {
        position = genPinyinSeparated(keys[i], keys[i + 1]);
        // Corrections alone are enough to use up both keys. With correction on, this walk can
        // therefore cut the input differently from translate_i_full, which would take just the
        // first key of such a pair.
        if (!position.originals.empty() || !position.corrections.empty()) {
          i += 2;
        } else {
          position.originals = firstKeyFallback(keys[i]);
          i += 1;
        }
      }
      if (badPy) {
        position.originals.clear();
        position.corrections.clear();
      }
      // Judged by the originals alone: a position with only corrections keeps them, but every
      // later position loses both lists.
      if (position.originals.empty()) badPy = true;
      result.originals.push_back(std::move(position.originals));
      result.corrections.push_back(std::move(position.corrections));
    }
  }
  return result;
}

// Works on the whole text without segments, so an apostrophe takes a position like any other
// character. Empty input needs no check, since splitKeys then returns no keys.
PyCodeList Double2Pinyin::translate_i_onlyS(std::string_view pyStr) const {
  PyCodeList positions;
  bool badPy = false;
  for (std::string_view key : splitKeys(pyStr)) {
    std::vector<int32_t> readings;
    if (const auto* entry = find(sheng_, key)) readings = *entry;
    // Table entries are never empty, so the letter is tried exactly when the key is missing from
    // the table. An entry of the single 0 counts as a reading and stays.
    if (readings.empty()) {
      if (const auto code = PyString::pyCode(key)) readings.push_back(*code);
    }
    if (badPy) readings.clear();
    if (readings.empty()) badPy = true;
    positions.push_back(std::move(readings));
  }
  return positions;
}

std::vector<std::string> Double2Pinyin::translate_s_array(std::string_view pyStr) const {
  std::vector<std::string> out;
  if (pyStr.empty()) return out;
  for (const std::vector<std::string>& spellings : PyString::pyList2s(translate_i_full(pyStr))) {
    out.push_back(spellings.empty() ? std::string(" ") : spellings.front());
  }
  return out;
}

std::string Double2Pinyin::translate_s_string(std::string_view pyStr) const {
  std::string out;
  // Positions without reading stay in as a space, so the parts still match the positions: "ni"
  // followed by an unread position gives "ni' ".
  const std::vector<std::string> parts = translate_s_array(pyStr);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += StringPool::APOSTROPHE;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> Double2Pinyin::translateToSp(std::string_view pyStr) const {
  std::vector<std::string> pieces;
  for (const std::string& segment : segments(pyStr)) {
    const std::vector<std::string_view> keys = splitKeys(segment);
    // Cuts by count without looking anything up: "nihao" gives "ni", "ha", "o". Where
    // translate_i_full falls back to a single key, its positions differ from these pieces.
    for (size_t i = 0; i < keys.size(); i += 2) {
      std::string piece(keys[i]);
      if (i + 1 < keys.size()) piece += keys[i + 1];
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

PyStringList Double2Pinyin::translate_s_full(std::string_view pyStr) const {
  return PyString::pyList2s(translate_i_full(pyStr));
}

PyStringList Double2Pinyin::translate_s_onlyS(std::string_view pyStr) const {
  return PyString::pyList2s(translate_i_onlyS(pyStr));
}

}  // namespace zanvo
