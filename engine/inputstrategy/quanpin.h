// Quanpin: the full-pinyin strategy.
//
// getResult, for one buffer:
//   1. rewrites variant spellings (iou2iu, uei2ui, uen2un, gn2ng, mg2ng) and,
//      with pinyinCorrectionLevel above 0, corrects typing errors; the
//      corrected text becomes inputBuffer;
//   2. splits the text into syllables with the decoder (n of them); a text
//      the decoder cannot decode is read as known spellings when it is made
//      of them, so that abbreviations and trailing initials get their
//      lookups;
//   3. computes sub-results, each by five lookups (code table, user
//      dictionary, expansion, abbreviated pinyin, z-key pinyin), all of
//      them started together (LookupParts):
//        key   prefix looked up     when     sub-result limit
//        0     none                 n = 0    30
//        1-4   first 1 to 4         n >= k   30 for the whole input, else 5
//        10    all n                n >= 5   5 (n <= 8), 2 (n >= 9)
//   4. adds the single characters of the first syllable under key 0 (not
//      with `quick`);
//   5. joins the sub-results from key 11 down to 0.
// The lookups share the request's deadline (1000 ms): a lookup without an
// answer by then is left out and the request returns (see Base). Decoder
// waits end at the same deadline; without a decoder the request goes on
// without its part (no split: only key 0).
//
// Thread-safety: as Base.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_QUANPIN_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_QUANPIN_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/inputstrategy/base.h"

namespace zanvo {

class Quanpin : public Base {
 public:
  using Base::Base;
  // Late lookups use this object's own members and overrides.
  ~Quanpin() override { waitForLateLookups(); }

  // Corrected spellings tried at most.
  static constexpr size_t kMaxCorrections = 10;

  CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                          const ZEConfigDelegate& c) override;

  // `input` with the variant spellings that the configuration's switches
  // name rewritten, in the order iou, uei, uen, gn, mg; case-sensitive.
  static std::string correctQuanpinInput(const std::string& input, const ZEConfigDelegate& config);

  // Whether a decoder split covers the input with syllables: not empty, and
  // every segment a valid syllable or a lone a, e or o (either case).
  static bool isCompletelyParsed(const std::vector<std::string>& segments);

  // `text` read as known spellings (syllables and bare initials), longest
  // first from the left, apostrophes separating; empty when some part is no
  // known spelling. Stands in for the decoder's split of a text it cannot
  // decode, such as abbreviations ("bj" -> b, j) or a trailing initial.
  static std::vector<std::string> spellingSplit(std::string_view text);

  // Splits a text into segments (the decoder's best path).
  using Splitter = std::function<std::vector<std::string>(const std::string&)>;
  // Of the first kMaxCorrections `candidates`, the one that `split` covers
  // completely with the fewest segments (the earliest on a tie; a single
  // segment ends the search), or `workingInput` when none does. A candidate
  // may be shorter than the input by 1 character, by 2 from 5 characters up.
  // `buffer` is the text as typed, for the trace.
  static std::string bestCorrection(const std::string& workingInput, const std::string& buffer,
                                    std::vector<std::string> candidates, const Splitter& split);

  // The z-key lookup for the joined spellings of `pinyin`.
  CodeTableList processZPinyinResultWrapper(const PyStringList& pinyin, StrategyDatabase& d,
                                            const ZEConfigDelegate& c) const;

 private:
  // What every lookup of one request reads.
  struct Request {
    std::string buffer;                       // as typed
    std::string workingInput;                 // rewritten, corrected
    PyStringList syllables;                   // one entry per segment
    std::vector<std::string> firstSpellings;  // first string of each entry
    std::string sentence;                     // the decoder's, "" for none
  };

  // The decoder's split of `text`, else its spellingSplit.
  std::vector<std::string> segments(const std::string& text);

  // The correction step: the spelling of `workingInput` to use.
  std::string correctTypingErrors(const std::string& workingInput, const std::string& buffer,
                                  StrategyDatabase& d, const ZEConfigDelegate& c);

  // Lists the five lookups of the sub-result of `prefix` on `parts`;
  // answers the index of the first.
  size_t startSubResult(LookupParts& parts, const std::shared_ptr<const Request>& request,
                        const PyStringList& prefix, int32_t limit, const ZEConfigDelegate& c);
  // The sub-result from the five answers that start at `first`.
  static CodeTableList joinSubResult(const std::vector<CodeTableList>& answers, size_t first,
                                     const ZEConfigDelegate& c);

  // The five lookups of a sub-result.
  CodeTableList codeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c, const std::string& buffer,
                                  int32_t limit) const;
  CodeTableList userCodeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c,
                                      const PyCodeList& prefixCodes, const Request& request) const;
  CodeTableList expandResultDeferred(const PyStringList& prefix, const PyCodeList& prefixCodes,
                                     StrategyDatabase& d, const ZEConfigDelegate& c, const Request& request,
                                     int32_t limit) const;
  CodeTableList superJPResultDeferred(const PyStringList& prefix, const PyCodeList& prefixCodes,
                                      StrategyDatabase& d, const ZEConfigDelegate& c,
                                      const Request& request) const;

  // The single characters of the first syllable and its fuzzy variants.
  CodeTableList firstSyllableCharacters(const Request& request, const ZEConfigDelegate& c) const;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_QUANPIN_H_
