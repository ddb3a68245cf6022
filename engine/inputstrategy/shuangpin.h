// Shuangpin: the double-pinyin strategy. Every syllable is two keys (initial,
// final) read by the scheme's translator (StrategyDatabase::d2f); nothing is
// corrected or split by the decoder.
//
// getResult, for a buffer of n keys:
//   1. sub-results of the prefixes of 2 to 7 keys (1 to 7 in code-table
//      mode) that the buffer has, each under its key count, and with n >= 8
//      the whole buffer under key 10:
//        prefix          whole buffer   limit
//        2, 4, 6 keys    no / yes       5 / 30
//        1, 3, 5, 7      no / yes       0 (nothing) / 1
//        n >= 8 (key 10)                2
//   2. under key 0, the single characters of the first two keys when they
//      read as one syllable (code: those two keys);
//   3. the sub-results from key 11 down to 0.
// `quick` changes nothing here.
//
// A sub-result has six lookups (see shuangpin_lookups.cpp): assist codes A,
// user dictionary U, code table C, expansion E, z-key pinyin Z, abbreviated
// pinyin J. Those of every sub-result start together under the request's
// one deadline (1000 ms, see Base); a lookup late at the deadline is left
// out. They merge as:
//   - A goes into E after its first record when twice the length of A's
//     first text plus 2 is below the buffer's length; else, with normalSP
//     and wordFirst, no U, an even buffer and a first E record that is no
//     decoder sentence, that record is promoted to the front and A takes
//     U's place; else A joins U;
//   - C then U (U then C with codetableInUserDict), E's first record, Z,
//     the rest of E; the promoted word first; revealed assist codes;
//   - J inserted at index 1.
// A learned word (U) whose keys no longer read as it under the scheme now in
// force (its key meaning was edited under the same plan name; see
// character_readings.h) is taken out of its sub-result and goes after every
// sub-result, in U's order: the user's words are keyed by the keys typed, so
// such a row stays stored and comes back first when the meaning comes back.
//
// Thread-safety: as Base.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_SHUANGPIN_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_SHUANGPIN_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/character_readings.h"

namespace zanvo {

class Shuangpin : public Base {
 public:
  using Base::Base;
  // Late lookups use this object's own members and overrides.
  ~Shuangpin() override { waitForLateLookups(); }

  // Inputs of at most this many keys get a predicted longer word.
  static constexpr size_t kMostKeysForFutureWord = 12;

  CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                          const ZEConfigDelegate& c) override;

 protected:
  // The scheme's full-pinyin reading of the buffer, or the buffer itself
  // without a translator.
  std::string emojiKey(StrategyDatabase& d) override;
  // The custom phrases of that reading too (run together, no separator).
  CodeTableList extraCustomPhrases(StrategyDatabase& d, const ZEConfigDelegate& c) override;

 private:
  // What every lookup of one request reads.
  struct Request {
    std::string buffer;
    size_t keyCount = 0;
    std::vector<std::string> keyGroups;  // the buffer in syllable key pairs
    CodeTableList previous;              // candidateCache as the request began
  };

  // Lists the six lookups of the sub-result of `inputKeys` on `parts`;
  // answers the index of the first.
  size_t startSubResult(LookupParts& parts, std::string inputKeys, int32_t limit,
                        const std::shared_ptr<const Request>& request);
  // The sub-result of `inputKeys` from the six answers that start at
  // `first`; the learned words those keys no longer read as go to `unread`.
  CodeTableList joinSubResult(std::vector<CodeTableList>& answers, size_t first, const std::string& inputKeys,
                              const Double2Pinyin* translator, const ZEConfigDelegate& c, CodeTableList& unread);
  // Moves out of `user` (to the end of `unread`) the words that `inputKeys`
  // no longer read as.
  void takeUnreadWords(CodeTableList& user, const std::string& inputKeys, const Double2Pinyin& translator,
                       CodeTableList& unread);

  // The single characters of the first two keys (key 0), or none.
  CodeTableList firstSyllableCharacters(StrategyDatabase& d, const ZEConfigDelegate& c) const;

  // The six lookups of a sub-result (shuangpin_lookups.cpp).
  CodeTableList assistCodeDeferred(const std::string& inputKeys, const ZEConfigDelegate& c,
                                   const Request& request) const;
  CodeTableList userCodeTableDeferred(const std::string& inputKeys, StrategyDatabase& d,
                                      const ZEConfigDelegate& c, const Request& request) const;
  CodeTableList codeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c, const Request& request,
                                  int32_t limit) const;
  CodeTableList expandResultDeferred(const std::string& inputKeys, const ZEConfigDelegate& c,
                                     StrategyDatabase& d, const Request& request, int32_t limit) const;
  CodeTableList zPinyinResultDeferred(const std::string& inputKeys, const Request& request,
                                      const ZEConfigDelegate& c, StrategyDatabase& d) const;
  CodeTableList supperJPResultDeferred(const std::string& inputKeys, const Request& request,
                                       const ZEConfigDelegate& c, StrategyDatabase& d) const;

  // The expansion of the whole buffer / of a shorter prefix.
  CodeTableList expandWholeBuffer(const std::string& inputKeys, const ZEConfigDelegate& c, StrategyDatabase& d,
                                  const Request& request, int32_t limit) const;
  CodeTableList expandPrefix(const std::string& inputKeys, const ZEConfigDelegate& c, StrategyDatabase& d,
                             int32_t limit) const;

  // Built from py2hzDic on the first learned word to judge; caller's thread.
  std::optional<CharacterReadings> readings_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_SHUANGPIN_H_
