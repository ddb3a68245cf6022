// ZanvoIMEngine: the input method's one object in front of the engine. It
// holds the composition buffer and its candidates, owns the strategy of the
// current input plan, starts the engine, keeps the text replacements and the
// output conversion, and clears the caches between compositions.
//
// Start (the constructor returns at once; nothing on its thread waits):
//   - one job on the general pool maps the decoder's three files and builds
//     the pool (ZanvoEngine::initParallel, sizes from performanceMode);
//   - beside it, one job makes the strategy on a pool thread while it seeds
//     "custom.db" into the data folder and reconnects the database links
//     (ZEDatabase::needsReloadDBLink); when both are done the strategy is
//     installed (unless resetInputStrategy installed one meanwhile) and the
//     ready flag is set.
//     The flag does not wait for the decoder pool: queries before the pool
//     exists go without the decoder's part.
// Until the flag is set a query shows only kWaitingText. Without its
// resources (setResourcesMissing) every query shows only kMissingResourcesText.
// Such a notice stands in the candidate list but is no candidate: nothing
// commits it (showsNotice).
//
// The seed copies the resource "custom.db" into a temporary file of the data
// folder and renames it into place only while no "custom.db" is there: an
// existing file is never removed or replaced, and a crash leaves no half
// copy under that name.
//
// Learning (learning.cpp): acceptCandidate learns what the user chose; the
// user dictionary's writes go, in order, to one background queue
// (LearningQueue) with copies of the records, and a commit never waits for
// them. finishLearning drains the queue: an orderly quit must call it (the
// destructor does too). Deleting and pinning drain it first and then write
// on the calling thread.
//
// The strategy: Quanpin when quanPin is on; else FourCode when code-table
// mode is on and fourCode > 0; else Shuangpin; always with the Qwerty layout.
//
// Thread-safety: the composition (buffer, candidates, text replacements,
// learningOne, conversion) belongs to the main thread. The ready flag and
// the strategy are atomics (the flag with release/acquire ordering, the
// strategy swapped whole), written by the start jobs and the main thread.
// The destructor waits for the start jobs.
#ifndef ZANVO_ZANVOMAC3_CORE_ZANVO_IM_ENGINE_H_
#define ZANVO_ZANVOMAC3_CORE_ZANVO_IM_ENGINE_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/learning_queue.h"
#include "ZanvoMac3/core/output_script.h"
#include "ZanvoMac3/core/text_replacements.h"
#include "base/mutex.h"
#include "engine/constant/code_table.h"
#include "engine/utils/deferred.h"

namespace zanvo {

class Base;
class Calculator;
class Executor;
class KeyLogger;
class MandarinTransliterator;

class ZanvoIMEngine {
 public:
  static constexpr std::string_view kWaitingText = "坐等系统部署完毕……";
  static constexpr std::string_view kMissingResourcesText = "赞沃输入法的资源文件缺失，请重新安装";
  static constexpr std::string_view kTextReplacementsFile = "TextReplacements.plist";

  using ConfigPtr = std::shared_ptr<ConfigManager>;

  // The two start steps that run off the calling thread. Tests wrap them to
  // hold the start back.
  struct StartSteps {
    // Builds the decoder pool (blocking); the error text, "" on success.
    std::function<std::string(const ConfigPtr&)> startEngine = &ZanvoIMEngine::startEngine;
    // Puts "custom.db" into the data folder when it is absent.
    std::function<bool(const ConfigPtr&)> seedCustomDatabase = &ZanvoIMEngine::seedCustomDatabase;
    // Where the learning writes run, one at a time; null: the general pool.
    Executor* learningExecutor = nullptr;
  };

  // The process's instance, on ConfigManager::shared(), made on first use.
  static ZanvoIMEngine& shared();

  explicit ZanvoIMEngine(ConfigPtr config);
  ZanvoIMEngine(ConfigPtr config, StartSteps steps);
  ~ZanvoIMEngine();
  ZanvoIMEngine(const ZanvoIMEngine&) = delete;
  ZanvoIMEngine& operator=(const ZanvoIMEngine&) = delete;

  // ---- Start ----

  // The default steps. startEngine reports a missing data file or a failed
  // start on the console and in its answer; the input method then works
  // without the decoder.
  static std::string startEngine(const ConfigPtr& config);
  static bool seedCustomDatabase(const ConfigPtr& config);
  // Blocks until both start jobs have ended (for orderly quits, tests and
  // benchmarks).
  void waitForStart();
  // Blocks until the seed, the strategy and the reconnection are done and
  // the ready flag is set; the decoder pool may still be loading.
  void waitForDatabases();
  // What the engine start reported; "" while it runs or when it succeeded.
  std::string engineStartError() const;

  // The database-ready flag: set by the start, and by the settings program's
  // "okToUse" (cleared while it changes a database).
  bool databaseReady() const { return databaseReady_.load(std::memory_order_acquire); }
  void setDatabaseReady(bool ready) { databaseReady_.store(ready, std::memory_order_release); }
  // The program found no resources: queries show kMissingResourcesText.
  // Set before the first query.
  void setResourcesMissing() { resourcesMissing_ = true; }
  bool resourcesMissing() const { return resourcesMissing_; }
  // Whether a query now would show a notice in place of candidates.
  bool noticeDue() const { return resourcesMissing_ || !databaseReady(); }

  // ---- Strategy and caches ----

  // The strategy in force; null before the start made one.
  std::shared_ptr<Base> inputDelegate() const { return inputDelegate_.load(); }
  // A new strategy for the current settings replaces the old one; then the
  // engine's lookup caches are emptied.
  void resetInputStrategy();
  // The strategy class the settings ask for, made with `config` and Qwerty.
  static std::shared_ptr<Base> makeStrategy(const ConfigPtr& config);

  // Ends a composition: empties buffer, candidates and learningOne, the
  // engine's lookup caches and the conversion cache, then re-reads the text
  // replacements.
  void cleanCache();
  // Re-reads the data folder's "TextReplacements.plist" when it changed.
  void loadTextReplacements();
  // Removes the buffer's last character; nothing on an empty buffer.
  void removeLastBufferCharacter();
  // A double-pinyin buffer spelled in full pinyin after "z": it begins with
  // "z", zFullSpell is on and quanPin off.
  bool isZFullSpellBuffer() const;

  // ---- Candidate query (candidate_query.cpp) ----

  // Appends `text` to the buffer (empty: recompute for the same buffer) and
  // makes candidates() the list to show; answers the new buffer.
  const std::string& queryCandidates(std::string_view text);
  // candidates() holds only a notice (kWaitingText, kMissingResourcesText)
  // that the last query showed in place of candidates.
  bool showsNotice() const;
  // The text the composition shows for the buffer.
  std::string displayBuffer();

  // ---- Output conversion ----

  // `text` converted by the s2t and s2tType settings (see output_script.h).
  std::string convertOutputScript(const std::string& text);

  // ---- The composition's fields ----

  const std::string& inputBuffer() const { return inputBuffer_; }
  void setInputBuffer(std::string buffer) { inputBuffer_ = std::move(buffer); }
  const CodeTableList& candidates() const { return candidates_; }
  void setCandidates(CodeTableList candidates) { candidates_ = std::move(candidates); }
  const TextReplacementMap& textReplacement() const { return textReplacement_; }
  // The record that collects consecutive partial choices (learning).
  std::optional<CodeTable>& learningOne() { return learningOne_; }
  const ConfigPtr& configManager() const { return configManager_; }
  // The last text the input method committed (for the "z" macro).
  const std::string& lastCommittedText() const { return lastCommittedText_; }
  void setLastCommittedText(std::string text) { lastCommittedText_ = std::move(text); }

  // ---- Learning (learning.cpp) ----

  // The user chose the candidate whose text is `text`: counts its
  // characters, learns it, removes the keys it used up from the buffer and
  // queries the rest. Answers the buffer left (empty: the choice used it up).
  // A candidate of earlier keys, shown again for keys that have none, uses
  // up those earlier keys only and is not learned.
  const std::string& acceptCandidate(const std::string& text);
  // Forgets the phrase being collected (the buffer was edited).
  void discardLearning();
  // userDict is on and candidates()[index] came from the user dictionary.
  bool isUserDictionaryCandidate(size_t index) const;
  // Removes candidates()[index] from the user dictionary (under the
  // buffer's code); nothing for an index outside the list.
  void deleteCandidate(size_t index);
  // Puts candidates()[index] first for the buffer's code.
  void pinCandidate(size_t index);
  // Blocks until every learning write handed so far is done.
  void finishLearning();
  // The same, waiting at most `limit`: whether every write ended in time.
  bool finishLearning(std::chrono::milliseconds limit);
  // Counts the committed characters; null: none.
  void setKeyLogger(KeyLogger* logger) { keyLogger_ = logger; }

  // Time the last query spent inside the strategy (benchmarks).
  std::chrono::nanoseconds lastStrategyTime() const { return lastStrategyTime_; }

 private:
  // The start job beside the decoder's: seed and strategy, then reconnect.
  void prepareDatabases(const StartSteps& steps);
  // The lead-key branch: numbers and the calculator after ";".
  void queryLeadKey(const std::string& rest);
  // The normal branch's additions around the strategy's list.
  void addMacros();
  void addTextReplacements(const Base* strategy);
  // Notes the strategy's list for the buffer: the keys it was made for,
  // unless it is the list of earlier keys shown again for a buffer that
  // has none (Base's stand-in for a fruitless buffer).
  void noteStrategyList(const CodeTableList& list);
  // For a candidate of such a list shown again: the keys typed after those
  // it was made for. None for any other candidate.
  std::optional<std::string> keysAfterStandIn(const CodeTablePtr& candidate) const;
  // The pinyin of the first candidate and the decoder's split.
  std::string splitDisplay();
  // Learning's steps and its two writers.
  void learn(const std::string& code, const CodeTable& candidate, size_t index);
  // The text to learn for `candidate` (with its own code, before learn()
  // replaces it): under s2t a single character whose simplified form the
  // map lists for the candidate's reading is learned in that form; any
  // other text as it is.
  std::string learnedText(const CodeTable& candidate);
  void commitLearningOne();
  void learnSingle(CodeTable candidate, size_t index);
  void writeToUserDict(CodeTable record, bool chosenBelowFirst = false);

  const ConfigPtr configManager_;

  std::string inputBuffer_;
  CodeTableList candidates_;
  TextReplacementMap textReplacement_;
  std::optional<CodeTable> learningOne_;
  std::string lastCommittedText_;
  std::chrono::nanoseconds lastStrategyTime_{0};
  // The strategy's last list of its own, and the buffer it was made for.
  CodeTableList strategyList_;
  std::string strategyListKeys_;

  TextReplacementFile textReplacementFile_;
  OutputScriptConverter outputScript_;
  // Traditional to simplified for learning; made on first use.
  std::unique_ptr<ScriptConversion> simplifier_;
  static constexpr int32_t kTraditionalToSimplified = 2;
  std::unique_ptr<Calculator> calculator_;
  std::unique_ptr<MandarinTransliterator> transliterator_;

  std::atomic<bool> databaseReady_{false};
  bool resourcesMissing_ = false;
  std::atomic<std::shared_ptr<Base>> inputDelegate_;

  mutable Mutex startErrorMu_;
  std::string engineStartError_ GUARDED_BY(startErrorMu_);
  Deferred<void> engineStart_;
  Deferred<void> databaseStart_;

  KeyLogger* keyLogger_ = nullptr;
  LearningQueue learningQueue_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_ZANVO_IM_ENGINE_H_
