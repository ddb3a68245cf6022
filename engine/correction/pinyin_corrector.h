// PinyinCorrector: turns typed pinyin into a short ordered list of
// alternative inputs that undo common typing errors. It consults no
// dictionary; the caller decides which alternative is good.
//
// Edits, in the order their results are listed:
//   doubled-key removals    a key struck twice ("hhao" -> "hao")
//   swaps                   two neighbouring keys exchanged (AGGRESSIVE only)
//   adjacent substitutions  one key, or with AGGRESSIVE two, replaced by a
//                           key beside it on the same row (KeyboardAdjacency)
//
//   level       edits
//   OFF         none: the result is the input alone
//   QUIET       single substitutions
//   STANDARD    removals, single substitutions
//   AGGRESSIVE  removals, swaps, single then double substitutions
//
// The result starts with the input, holds no string twice and at most 20
// strings: the first 20 of the full generation order. Positions and lengths
// count UTF-16 units of the (UTF-8) text. Substituted keys are lower-case;
// every other character keeps its case, and characters without neighbours
// (the apostrophe, digits, anything not a letter) are never replaced.
//
// DEBUG_MODE (off when the library loads) prints "[CORRECTION] ..." lines;
// they contain the typed text.
//
// Thread-safety: instances are immutable and each call works on its own
// data, so any number of threads may call at once. DEBUG_MODE may be set from
// any thread; a call reads it once before and once after generating.
#ifndef ZANVO_ENGINE_CORRECTION_PINYIN_CORRECTOR_H_
#define ZANVO_ENGINE_CORRECTION_PINYIN_CORRECTOR_H_

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/constant/keyboard_layout.h"
#include "engine/correction/correction_level.h"

namespace zanvo {

class PinyinCorrector {
 public:
  static constexpr size_t kMaxCandidates = 20;

  static inline std::atomic<bool> DEBUG_MODE{false};

  PinyinCorrector(CorrectionLevel level, KeyboardLayout layout) : level_(level), layout_(layout) {}

  CorrectionLevel level() const { return level_; }
  KeyboardLayout layout() const { return layout_; }

  // Never empty; `input` first.
  std::vector<std::string> generateCorrectedInputs(std::string_view input) const;

  // The first candidate that `validator` accepts, testing them in order and
  // stopping at the first acceptance; `input` when none is accepted.
  std::string findBestCorrection(std::string_view input,
                                 const std::function<bool(const std::string&)>& validator) const;

 private:
  class CandidateSet;

  void generateDoubledKeyCorrections(const std::u16string& input, CandidateSet& set) const;
  void generateAdjacentKeyCorrections(const std::u16string& input, int maxEdits,
                                      CandidateSet& set) const;

  CorrectionLevel level_;
  KeyboardLayout layout_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CORRECTION_PINYIN_CORRECTOR_H_
