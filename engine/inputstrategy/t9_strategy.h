// T9Strategy: nine-key input. The buffer is keypad digits (2 abc ... 9 wxyz),
// read as full pinyin through the keypad tables (quanPin on: a primary and a
// secondary segmentation, NumString) or as double pinyin, two digits a
// syllable, through the scheme's translator (quanPin off).
//
// getResult, for a buffer:
//   1. when the buffer differs from the last one, its syllable positions
//      (`pinyin`, and `pinyin2` in the full-pinyin reading) are worked out
//      anew and handed to the host's PinYinSelectorDelegate; a few sample
//      digit strings (builtInSamples) put fixed syllables first;
//   2. sub-results of the first 1 to 4 positions (limit 30 for the whole
//      buffer, else 5), and with more than 4 positions the whole buffer
//      under key 9 (limit 2);
//   3. unless `quick`, the single characters of the first position (key 0);
//   4. the sub-results from key 10 down to 0; when that is empty, the last
//      non-empty list again.
// A sub-result has four lookups: user dictionary, code table, expansion and
// abbreviated pinyin. Those of every sub-result start together under the
// request's one deadline (500 ms, see Base); a lookup late at the deadline
// is left out. They join as C, U (U, C with codetableInUserDict), J, E, with a
// predicted longer word third (at most 6 positions).
//
// The host never gets this strategy from the input method; it is for hosts
// with a keypad. Thread-safety: as Base; the delegate is called on the
// caller's thread.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_T9_STRATEGY_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_T9_STRATEGY_H_

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/inputstrategy/base.h"

namespace zanvo {

// The host's view of the syllables a digit buffer stands for.
class PinYinSelectorDelegate {
 public:
  virtual ~PinYinSelectorDelegate() = default;
  // The positions of a new buffer (each a list of syllables), and those of
  // its secondary segmentation.
  virtual void update(const PyStringList& pinyin, const PyStringList& pinyin2) = 0;
};

class T9Strategy : public Base {
 public:
  using Base::Base;
  // Late lookups use this object's own members and overrides.
  ~T9Strategy() override { waitForLateLookups(); }

  // The deadline of a request: its lookups and decoder waits.
  static constexpr std::chrono::milliseconds kT9PartWaitLimit{500};
  // Nothing reads it.
  static constexpr bool DEBUG_MODE = false;

  // Digit strings whose syllables (one per position) come first.
  static const std::map<std::string, std::vector<std::string>>& builtInSamples();

  CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                          const ZEConfigDelegate& c) override;
  // Base::clear, and forgets the buffer's syllables.
  void clear() override;

  const std::shared_ptr<PinYinSelectorDelegate>& pinYinSelector() const { return pinYinSelector_; }
  void setPinYinSelector(std::shared_ptr<PinYinSelectorDelegate> selector) { pinYinSelector_ = std::move(selector); }
  const PyStringList& pinyin() const { return pinyin_; }
  void setPinyin(PyStringList pinyin) { pinyin_ = std::move(pinyin); }
  const PyStringList& pinyin2() const { return pinyin2_; }
  const std::string& bufferCache() const { return bufferCache_; }
  void setBufferCache(std::string buffer) { bufferCache_ = std::move(buffer); }

 protected:
  std::chrono::milliseconds partWaitLimit() const override { return kT9PartWaitLimit; }

 private:
  // Works out pinyin_ and pinyin2_ for a new buffer.
  void readDigits(const std::string& buffer, StrategyDatabase& d, const ZEConfigDelegate& c);

  // Lists the four lookups of the sub-result of `positions` on `parts`;
  // answers the index of the first.
  size_t startSubResult(LookupParts& parts, PyStringList positions, int32_t limit, const std::string& buffer);
  // The sub-result from the four answers that start at `first`, with the
  // predicted word.
  CodeTableList joinSubResult(const std::vector<CodeTableList>& all, size_t first, const PyStringList& positions,
                              StrategyDatabase& d, const ZEConfigDelegate& c, const std::string& buffer) const;

  // The expansion lookup: single characters of one position, else words
  // of the joined syllables (or the decoder's sentence).
  CodeTableList expandResultDeferred(const PyStringList& positions, const PyCodeList& codes,
                                     const std::string& joinedKey, int32_t limit, StrategyDatabase& d,
                                     const ZEConfigDelegate& c, const std::string& buffer) const;

  std::shared_ptr<PinYinSelectorDelegate> pinYinSelector_;
  PyStringList pinyin_;
  PyStringList pinyin2_;
  std::string bufferCache_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_T9_STRATEGY_H_
