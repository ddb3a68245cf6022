// Base: the common part of the input strategies (Quanpin, Shuangpin,
// FourCode, T9Strategy). The host keeps one strategy object for the current
// input plan and calls getCandidates for every change of the buffer, and
// candidateCacheClear when the buffer becomes empty.
//
// getCandidates (candidates.cpp) asks the strategy for its own candidates
// (getResult), drops those holding a Han character of the large set while
// bigCharacterSet is off (read at each request; holdsLargeSetHan), then adds English words, emoji and custom phrases at fixed
// places, removes repeats and keeps the last non-empty list to show again
// when a buffer yields nothing. A strategy shapes that assembly through the
// protected hooks below.
//
// The English, emoji and custom-phrase lookups run on the caller's thread:
// reads that never wait for a lock, cheaper there than a hand-off.
//
// Parallel lookups. A strategy starts all the lookups of a request together
// (LookupParts) under one deadline, partWaitLimit() (1000 ms, 500 ms for
// nine-key; setLeastPartWait raises it for every strategy) from the start
// of getCandidates (or of getResult when called alone): when it passes, the request goes on with the answers it has and
// leaves the late lookups out. Late lookups finish on their own; they read
// only what they own and the strategy's fields that never change after
// construction, and the strategy's destructor waits for them. Decoder
// borrowing waits at most until the same deadline (decode); without a free
// decoder the request goes without it.
//
// The pinyin-to-character map (py2hzDic) is read once, by the constructor,
// from the resource "py2hz_fullsize.plist" when bigCharacterSet is on, else
// "py2hz.plist"; a missing or broken list gives an empty map and values that
// are not texts are left out. Each value is kept split into characters (code
// points).
//
// Records. A strategy never changes a record it did not make: it marks a
// copy (CodeTable::copy). The list getCandidates returns is the caller's, but
// its records are shared with candidateCache: copy one before changing it.
//
// Thread-safety: a strategy object serves one request at a time, on the
// caller's thread, and holds no lock. Its lookups only read the
// configuration, py2hzDic and the database (and what they own); only the
// caller's thread writes the fields.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_BASE_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_BASE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/constant/code_table.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/constant/ze_config_delegate.h"
#include "engine/inputstrategy/lookup_parts.h"
#include "engine/inputstrategy/py2hz_file.h"
#include "engine/inputstrategy/strategy_database.h"
#include "engine/pyData/py_string.h"

namespace zanvo {

class Base {
 public:
  using ConfigPtr = std::shared_ptr<const ZEConfigDelegate>;
  // Key -> its characters, in stored order. Only text values are kept.
  using Py2hzMap = zanvo::Py2hzMap;
  using ResultCache = std::unordered_map<int32_t, CodeTableList>;

  // The deadline of a request: its lookups and decoder waits.
  static constexpr std::chrono::milliseconds kPartWaitLimit{1000};
  // The least deadline of every request, whatever the strategy's own: a
  // batch whose answers must not depend on the load raises it; the input
  // method leaves it at zero.
  static void setLeastPartWait(std::chrono::milliseconds wait);
  // How long a decoder is waited for at `now` so that the wait ends at
  // `deadline`: never negative, and not rounded (rounding down would end
  // the wait before the deadline).
  static std::chrono::steady_clock::duration decoderWaitLeft(std::chrono::steady_clock::time_point deadline,
                                                             std::chrono::steady_clock::time_point now);
  // Characters per syllable variant in a small single-character list.
  static constexpr size_t kSmallSingleWordCount = 15;

  // Lookups go to ZEDatabase::shared().
  Base(ConfigPtr configDelegate, KeyboardLayout keyboardLayout);
  // Lookups go to `database` (tests pass a stand-in).
  Base(ConfigPtr configDelegate, KeyboardLayout keyboardLayout, std::shared_ptr<StrategyDatabase> database);
  // Waits for the late lookups of earlier requests to end.
  virtual ~Base();

  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  // The final candidate list for `buffer`; an empty buffer gives an empty
  // list and changes nothing. `quick` goes to getResult unchanged.
  CodeTableList getCandidates(const std::string& buffer, bool quick);

  // The strategy's own candidates for a non-empty buffer without a capital,
  // in final relative order. Called by getCandidates only, after inputBuffer
  // is set; may fill resultCache, which is emptied afterwards. The base
  // version throws std::logic_error "subclass must override this method".
  virtual CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                                  const ZEConfigDelegate& c);

  // Empties lastPYBuffer, candidateCache, resultCache and inputBuffer.
  virtual void clear();
  // Empties candidateCache only.
  void candidateCacheClear() { candidateCache_.clear(); }

  // True while the plan uses no code table (read live).
  bool normalSP() const { return !configDelegate_->isCodeTableModeOn(); }

  // With revealAssist on, sets preAssistedCode of each candidate whose text
  // has at most half as many characters as inputBuffer has units: the
  // assist code of its last (revealAssistLast) or first character. The
  // changed candidates are replaced in `cts` by changed copies.
  void getPreAssistCodeIfNeeded(CodeTableList& cts) const;

  // Appends to `list` the single characters of the variants of the first
  // position of `fuzzedPinyin` (their "-f" entries under s2t), interleaved,
  // at most kSmallSingleWordCount per variant when `smallSized`. When `list`
  // is still empty afterwards, the characters listed for the first character
  // of `currentInputBuffer` are used. Nothing with disableDatabase or
  // `override` on.
  void processingSingleWord(const PyStringList& fuzzedPinyin, CodeTableList& list, bool smallSized,
                            bool override, const std::string& currentInputBuffer) const;

  // Round robin over the lists: every first element, then every second...
  // One list comes back as it is; no lists give an empty list.
  static CodeTableList mashUpResults(const std::vector<CodeTableList>& lists);

  // With isAssistCodeModeOn, the candidates of the buffer's main keys and
  // of the previous list that the assist keys at its end select (see
  // assist_code.cpp), as marked copies; [] for an empty buffer.
  CodeTableList assistCode(const std::string& currentInputBuffer) const;
  // The same with `previous` as the previous list (for lookups that may
  // outlive the request).
  CodeTableList assistCode(const std::string& currentInputBuffer, const CodeTableList& previous) const;

  // The words of a buffer "z" + full pinyin (zFullSpell on), then, for one
  // syllable, the characters of it and its fuzzy variants; all marked
  // ZPINYIN, with their main code-table codes in code-table mode.
  CodeTableList processZPinyinResult(const std::string& inputBuffer, const ZEConfigDelegate& c,
                                     StrategyDatabase& d) const;

  // ---- State the host may read (and partly write) ----

  const ConfigPtr& configDelegate() const { return configDelegate_; }
  KeyboardLayout keyboardLayout() const { return keyboardLayout_; }
  const std::string& lastPYBuffer() const { return lastPYBuffer_; }
  void setLastPYBuffer(std::string buffer) { lastPYBuffer_ = std::move(buffer); }
  const CodeTableList& candidateCache() const { return candidateCache_; }
  void setCandidateCache(CodeTableList list) { candidateCache_ = std::move(list); }
  const ResultCache& resultCache() const { return resultCache_; }
  const std::string& inputBuffer() const { return inputBuffer_; }
  void setInputBuffer(std::string buffer) { inputBuffer_ = std::move(buffer); }
  const Py2hzMap& py2hzDic() const { return py2hzDic_; }
  StrategyDatabase& database() const { return *database_; }

 protected:
  // ---- Hooks of the candidate assembly ----

  // The request's deadline, counted from the start of getCandidates.
  virtual std::chrono::milliseconds partWaitLimit() const { return kPartWaitLimit; }
  // The pinyin key of the emoji lookup, syllables joined by "'": by default
  // the decoder's split of inputBuffer, or inputBuffer itself when no
  // decoder is free in time.
  virtual std::string emojiKey(StrategyDatabase& d);
  // Custom phrases besides those of inputBuffer (double pinyin adds those of
  // its full-pinyin reading).
  virtual CodeTableList extraCustomPhrases(StrategyDatabase& d, const ZEConfigDelegate& c);
  // Whether the last non-empty list is kept and shown for a fruitless buffer
  // (not for code tables).
  virtual bool keepsCandidateCache() const { return true; }

  // ---- Helpers for strategies ----

  // The decoder's best path for a text.
  struct Decoded {
    std::vector<std::string> segments;  // its syllables; empty: no path
    std::string sentence;
  };
  // partWaitLimit(), or the least wait when that is longer.
  std::chrono::milliseconds requestWaitLimit() const;
  // The deadline of the current request: set by getCandidates, else
  // requestWaitLimit() from now.
  std::chrono::steady_clock::time_point requestDeadline() const;
  // Counts the lookups still running, for the destructor.
  const std::shared_ptr<PartsInFlight>& partsInFlight() const { return partsInFlight_; }
  // Blocks until every late lookup has ended. A strategy whose lookups use
  // its own members or overrides calls it first thing in its destructor:
  // Base's destructor waits too, but only after the derived part is gone.
  void waitForLateLookups() { partsInFlight_->waitForNone(); }

  // The best path for `pinyin` (solve with limit 1), borrowing a decoder
  // until requestDeadline() at most; none when none was free in time or there is no
  // pool. Remembered until the request ends, so that the strategy's split,
  // its sentence and the emoji key of one text cost one search. Caller's
  // thread only.
  std::optional<Decoded> decode(const std::string& pinyin);
  // The syllables of decode(pinyin); empty without a decoder or a path.
  std::vector<std::string> decoderSplit(const std::string& pinyin);

  // The decoder's best sentence for syllable positions (limit 1); empty
  // when no decoder is free in time or the search fails.
  EngineResult bestSentence(const PyCodeList& pyList) const;

  // The characters listed for `key`, or null.
  const std::vector<std::string>* charactersOf(const std::string& key) const;

  // The sub-results of resultCache joined by descending key, from
  // `highestKey` down to 0.
  CodeTableList joinSubResults(int32_t highestKey) const;
  // Puts a predicted word third in `list` (last when the list is shorter).
  static void insertFutureWord(CodeTableList& list, CodeTablePtr word);

  std::string lastPYBuffer_;
  CodeTableList candidateCache_;
  ResultCache resultCache_;
  std::string inputBuffer_;

 private:
  // What decode() found during the current request.
  std::unordered_map<std::string, std::optional<Decoded>> decodedThisRequest_;
  // Set while getCandidates runs.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::shared_ptr<PartsInFlight> partsInFlight_ = std::make_shared<PartsInFlight>();

  ConfigPtr configDelegate_;
  KeyboardLayout keyboardLayout_;
  Py2hzMap py2hzDic_;
  std::shared_ptr<StrategyDatabase> database_;
};

// A copy of each record (CodeTable::copy), in order.
CodeTableList copyRecords(const CodeTableList& list);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_BASE_H_
