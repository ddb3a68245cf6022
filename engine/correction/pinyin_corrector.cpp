/*
 * Turns typed text into a short list of alternatives and, given a validator, picks one of them.
 * The text is widened to UTF-16, edited in whole copies by the steps the level selects, and
 * converted back to UTF-8. The steps share one CandidateSet, which drops repeats and keeps
 * insertion order, so the order of the steps is also the order in which findBestCorrection offers
 * their results. When room is short, earlier steps therefore win over later ones.
 */
#include "engine/correction/pinyin_corrector.h"

#include <chrono>
#include <unordered_set>

#include "engine/correction/keyboard_adjacency.h"
#include "engine/utils/debug_trace.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for valid UTF-8, which never has more UTF-16 units than bytes.
  out.reserve(utf8.size());
  forEachUtf16Unit(utf8, [&out](uint16_t unit) { out.push_back(static_cast<char16_t>(unit)); });
  return out;
}

// The inverse of forEachUtf16Unit: pairs become one code point, and a lone
// surrogate (a swap may split a pair) keeps its three-byte form.
std::string toUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment then skips
      // the low surrogate just used.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // For 中, 0x4E2D, the three bytes are E4, B8 and AD.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Strings in order of first insertion, each once.
class PinyinCorrector::CandidateSet {
 public:
  void add(std::u16string s) {
    // The insertion copies s, so moving it afterwards leaves the copy in seen_ intact.
    if (seen_.insert(s).second) order_.push_back(std::move(s));
  }
  // Edit steps stop once the set is this full; the excess is dropped later.
  bool full() const { return order_.size() >= kMaxCandidates; }
  const std::vector<std::u16string>& strings() const { return order_; }

 private:
  std::unordered_set<std::u16string> seen_;
  std::vector<std::u16string> order_;
};

std::vector<std::string> PinyinCorrector::generateCorrectedInputs(std::string_view input) const {
  // Returns ahead of the trace, so these two cases print nothing even in debug mode.
  if (level_ == CorrectionLevel::OFF || input.empty()) return {std::string(input)};

  const auto start = std::chrono::steady_clock::now();
  if (DEBUG_MODE.load(std::memory_order_relaxed)) {
    writeTraceLine("[CORRECTION] Input: '" + std::string(input) + "'");
    writeTraceLine("[CORRECTION] Level: " + std::string(correctionLevelName(level_)) +
                   ", Layout: " + std::string(keyboardLayoutName(layout_)));
  }

  const std::u16string units = toUtf16(input);
  CandidateSet set;
  // Added first so that it heads the result, and so that an edit which reproduces it, such as
  // swapping two equal keys, is dropped as a repeat.
  set.add(units);
  switch (level_) {
    case CorrectionLevel::OFF:
      break;
    case CorrectionLevel::QUIET:
      generateAdjacentKeyCorrections(units, 1, set);
      break;
    case CorrectionLevel::STANDARD:
      generateDoubledKeyCorrections(units, set);
      generateAdjacentKeyCorrections(units, 1, set);
      break;
    case CorrectionLevel::AGGRESSIVE:
      generateDoubledKeyCorrections(units, set);
      for (size_t i = 0; i + 1 < units.size(); ++i) {
        std::u16string swapped = units;
        std::swap(swapped[i], swapped[i + 1]);
        set.add(std::move(swapped));
        if (set.full()) break;
      }
      generateAdjacentKeyCorrections(units, 2, set);
      break;
  }

  std::vector<std::string> result;
  for (const std::u16string& s : set.strings()) {
    // The steps test full() only after an add, so a set that is already full can still grow. Under
    // AGGRESSIVE it can reach 22, when removals fill it and a swap and a substitution each add one
    // more. This check restores the limit.
    if (result.size() == kMaxCandidates) break;
    // The input is returned byte for byte instead of through both conversions, so the first entry
    // equals the caller's text even if it is malformed UTF-8.
    result.push_back(s == units ? std::string(input) : toUtf8(s));
  }

  if (DEBUG_MODE.load(std::memory_order_relaxed)) {
    std::string line = "[CORRECTION] Candidates (" + std::to_string(result.size()) + "): ";
    for (size_t i = 0; i < result.size() && i < 5; ++i) {
      if (i > 0) line += ", ";
      line += result[i];
    }
    writeTraceLine(line);
    // Truncated to whole milliseconds, so a shorter run shows 0ms. The span includes writing the
    // earlier trace lines.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    writeTraceLine("[CORRECTION] Time: " + std::to_string(ms) + "ms");
  }
  return result;
}

std::string PinyinCorrector::findBestCorrection(
    std::string_view input, const std::function<bool(const std::string&)>& validator) const {
  // The whole list is generated before the first test, so an early acceptance saves validator
  // calls but no editing work.
  for (const std::string& candidate : generateCorrectedInputs(input)) {
    // The validator must hold a callable; an empty std::function throws std::bad_function_call
    // here.
    if (!validator(candidate)) continue;
    if (DEBUG_MODE.load(std::memory_order_relaxed) && candidate != input) {
      writeTraceLine("[CORRECTION] Selected: '" + std::string(input) + "' → '" + candidate + "'");
    }
    return candidate;
  }
  if (DEBUG_MODE.load(std::memory_order_relaxed)) {
    writeTraceLine("[CORRECTION] No valid correction found for '" + std::string(input) + "'");
  }
  // The input was itself offered first and refused, so the return value alone does not tell a
  // caller whether anything was accepted.
  return std::string(input);
}

void PinyinCorrector::generateDoubledKeyCorrections(const std::u16string& input,
                                                    CandidateSet& set) const {
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    // The comparison is exact, so "Hh" does not count as a doubled key. A run of three, "aaa",
    // matches twice, but both removals give "aa" and the set keeps one.
    if (input[i] != input[i + 1]) continue;
    std::u16string removed = input;
    removed.erase(i, 1);
    set.add(std::move(removed));
    if (set.full()) return;
  }
}

void PinyinCorrector::generateAdjacentKeyCorrections(const std::u16string& input, int maxEdits,
                                                     CandidateSet& set) const {
  const KeyboardAdjacency& adjacency = KeyboardAdjacency::shared();
  for (size_t i = 0; i < input.size(); ++i) {
    // Works from left to right and takes the left neighbour first: "ni" on QWERTY gives "bi",
    // "mi", "nu", "no".
    for (char16_t n : adjacency.getAdjacent(input[i], layout_)) {
      std::u16string replaced = input;
      replaced[i] = n;
      set.add(std::move(replaced));
      if (set.full()) return;
    }
  }
  if (maxEdits < 2) return;
  // Quadratic in the length; reached only when few single edits exist.
  for (size_t i = 0; i < input.size(); ++i) {
    const auto& first = adjacency.getAdjacent(input[i], layout_);
    if (first.empty()) continue;
    // Starting after i visits each pair of positions once and never edits one position twice.
    for (size_t j = i + 1; j < input.size(); ++j) {
      const auto& second = adjacency.getAdjacent(input[j], layout_);
      // At most four results for each pair of positions: "ni" on QWERTY gives "bu", "bo", "mu",
      // "mo".
      for (size_t a = 0; a < first.size() && a < 2; ++a) {
        for (size_t b = 0; b < second.size() && b < 2; ++b) {
          std::u16string replaced = input;
          replaced[i] = first[a];
          replaced[j] = second[b];
          set.add(std::move(replaced));
          if (set.full()) return;
        }
      }
    }
  }
}

}  // namespace zanvo
