// ZEDatabase: the engine's single database object, ZEDatabase::shared(). It
// holds one link (SQLiteClient) per SQLite file the engine reads or writes,
// the configuration every lookup consults, the double-pinyin translator of
// the current scheme and the two caches of the pinyin word lookup. Every
// database lookup and learning write of the engine is one of its operations.
//
// Links. needsReloadDBLink(config) closes every link, builds a new translator
// and opens, in this order:
//   think.db, user.db, keys.db        data folder, read-write (created);
//                                     keys.db holds the key statistics
//   custom.db                         data folder, read-only
//   mainCodeTable.database            data folder, read-only, code-table mode
//   assist.database                   data folder, read-only, assist-code mode
//   extended.db                       data folder, read-only, extendedDict
//                                     on and disableDatabase off
//   superJP.db, english.db,           resource folder, read-only (the data
//   smartHint.db, emoji.db            folder when the resource is missing)
// Shipped files (those found in the resource folder) are checked by size at
// open and in full in the background after the first candidate list (see
// BundledSQLiteClientImpl::openShipped); the others at open.
// The nine-key link is only ever set by the host; like every other link it
// is dropped by every close and reload. A file that is missing, locked or
// damaged leaves its link unset or not open: its lookups find nothing and a
// line on stderr says so. A damaged read-write file is moved aside (see
// database_file.h) and a fresh one is created.
//
// Failures. Lookups never throw (save for a negative limit where one is
// refused): an unset link, a statement that fails (a table missing from a
// user's file too) or a query without rows gives an empty list, the empty
// text, false or 0. Write operations answer whether their change was stored;
// a failed write prints a line and answers false, and without a link nothing
// is stored (false).
//
// Caches. needsReloadDBLink and closeDatabase keep them; cleanCache empties
// them. Lookups hand out copies of cached records. The caches are keyed by
// the typed key alone: a host that changes the settings or a dictionary
// calls cleanCache.
//
// Decoders. The pinyin word lookups borrow a decoder of the ZanvoEngine pool
// and wait at most decoderWait() for one. When none comes (no pool yet, or
// every decoder stayed busy) they answer without the decoder's words, and
// such an answer is never cached as complete.
//
// Durability. Each learning write (a word with its derived codes, a pin, an
// association, a day's key count) is one transaction: a kill or a crash
// keeps all of it or none. user.db, think.db and every other read-write file
// are flushed at each commit (synchronous FULL over the write-ahead log), so
// a power cut loses no write that returned. Closing checkpoints the log into
// the file and removes the "-wal" and "-shm" files (SQLite does so when the
// last connection to a file closes).
//
// Thread-safety: every operation may be called from any thread at once.
// Each operation takes a snapshot of the configuration and of the links it
// needs under a small lock and works on that snapshot. Learning writes are
// serialized with each other and with closes and reloads: a close waits for
// a write under way, and a write after it finds no link and stores nothing.
// A lookup under way when its link is closed keeps its own reference and
// finishes (later statements on a closed client find nothing). Reloads and
// closes are serialized with each other. Statements on one link are
// serialized by SQLite.
#ifndef ZANVO_ENGINE_DATABASE_ZE_DATABASE_H_
#define ZANVO_ENGINE_DATABASE_ZE_DATABASE_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/mutex.h"
#include "engine/constant/code_table.h"
#include "engine/constant/engine_result.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/constant/ze_config_delegate.h"
#include "engine/database/lookup_cache.h"
#include "engine/pyData/py_string.h"
#include "engine/utils/deferred.h"
#include "engine/utils/sqlite_client.h"

namespace zanvo {

class Double2Pinyin;

// The two tables of the key statistics.
enum class KeyLoggerType { KEY = 0, CHAR = 1 };
// "Key" or "Char".
std::string_view tableName(KeyLoggerType type);

// The texts the association table never learns as a following text: "",
// " ", "\r", "\n" and U+2028.
const std::unordered_set<std::string>& thinkCharBlackList();

class ZEDatabase {
 public:
  using Link = std::shared_ptr<SQLiteClient>;
  using ConfigPtr = std::shared_ptr<const ZEConfigDelegate>;
  using TranslatorPtr = std::shared_ptr<const Double2Pinyin>;

  // Nothing sets it; kept for hosts that ask.
  static constexpr bool DEBUG_MODE = false;
  // The longest a lookup waits for a busy decoder pool: a strategy's part
  // is late after this long anyway.
  static constexpr std::chrono::milliseconds kDecoderWait{1000};

  // The process's one instance, created on first use; it opens nothing.
  static ZEDatabase& shared();

  // A separate, unlinked object (tests build their own).
  ZEDatabase();
  // Closes every link.
  ~ZEDatabase();
  ZEDatabase(const ZEDatabase&) = delete;
  ZEDatabase& operator=(const ZEDatabase&) = delete;

  // ---- Links ----

  // Opens one file. With both flags the resource folder is tried first: the
  // name is cut at its last "." (after the first character) into resource
  // name and type. Otherwise, or when the resource is missing, the file is
  // the data folder's. Read-only: none when the file does not exist.
  // Read-write: creates the folder, sets a damaged file aside, creates the
  // file when missing and flushes it at every commit. A client whose open
  // failed comes back not open.
  // Throws std::runtime_error "Cannot find Application Support directory"
  // when the data folder is needed and cannot be found.
  static Link getDatabase(const std::string& fileName, bool readOnly, bool fromBundle);

  // The files a reload opens only when the configuration asks for them:
  // settings with equal answers make reloads that open the same files.
  struct OptionalLinks {
    bool mainCodeTable = false;
    bool assist = false;
    bool extended = false;
    bool operator==(const OptionalLinks&) const = default;
  };
  static OptionalLinks optionalLinks(const ZEConfigDelegate& config);

  // Re-links everything from `configManager` (see the top of this file).
  // Keeps the caches. When the data folder cannot be found the reload stops
  // at that file with a line on stderr, keeps the links opened before it and
  // answers false; otherwise true.
  bool needsReloadDBLink(ConfigPtr configManager);
  // A new translator from the configuration's scheme map as it is now, the
  // links and caches kept: a scheme applied while the input method runs
  // types from the next key. A closed database (no translator) is left
  // alone: its next reload builds the translator from the same map. Answers
  // whether the translator was replaced.
  bool reloadTranslator();
  // Clears the translator and closes and drops all twelve links. Keeps the
  // configuration, the layout, the caches and the association undo state.
  void closeDatabase();
  void finalize() { closeDatabase(); }
  // Empties both caches, waiting for a writer of them to finish.
  void cleanCache();
  // Stores the SQLite layer's query-delay setting; no query reads it.
  static void setQueryDelay(int64_t delayMs);

  // The files whose link is set and open, in reload order (the nine-key
  // link last, as "<nine-key dictionary>").
  std::vector<std::string> openLinks() const;

  // ---- Properties; a setter only stores ----

  ConfigPtr configManager() const;
  void setConfigManager(ConfigPtr config);
  KeyboardLayout keyboardLayout() const;
  void setKeyboardLayout(KeyboardLayout layout);
  TranslatorPtr d2f() const;
  void setD2f(TranslatorPtr translator);
  Link keyLoggerDBQueue() const;
  void setKeyLoggerDBQueue(Link link);
  Link userDBQueue() const;
  void setUserDBQueue(Link link);
  Link thinkDBQueue() const;
  void setThinkDBQueue(Link link);
  Link t9dictQueue() const;
  void setT9dictQueue(Link link);
  std::shared_ptr<const LookupCache::WordMap> cache() const { return cache_.words(); }
  std::shared_ptr<const LookupCache::KeySet> negativeCache() const { return cache_.missing(); }
  LookupCache& lookupCache() { return cache_; }
  std::chrono::milliseconds decoderWait() const {
    return std::chrono::milliseconds(decoderWaitMs_.load());
  }
  void setDecoderWait(std::chrono::milliseconds wait) { decoderWaitMs_.store(wait.count()); }
  bool thinkDBCanRemoveLast() const;
  // Setting it does not arm the undo by itself: only a learned new pair can
  // be undone.
  void setThinkDBCanRemoveLast(bool value);

  // ---- User dictionary (user.db, one table per input plan) ----

  // The table of the current settings; "" without a configuration.
  std::string userdictTableName() const;
  // Creates the table and its index when missing.
  void checkUserDictTable(const std::string& name);
  // Inserts the candidate as a new row unless a rule refuses it (no
  // configuration, empty code or text, a longer word under one syllable with
  // full pinyin and abbreviations on). A refusal answers true.
  bool insertTableToUserDict(const CodeTable& codeTable);
  // The rowid of the row (code, text) of the current table, or -1.
  int64_t getUserDictRowId(const CodeTable& codeTable);
  // Learns (inserts or raises by 1), sets (maxWeight) or removes (toRemove)
  // the candidate, then the same for its derived codes: the code without
  // apostrophes (full pinyin) and the initials of its syllables (pyList, with
  // superSP). A candidate weighing CodeTable::kSkipOwnRowWeight only teaches
  // its derived codes. Creates the current table when missing.
  bool updateTableToUserDict(const CodeTable& codeTable, bool toRemove, bool maxWeight);
  // Learns a candidate the typist chose from below the first place: as
  // updateTableToUserDict(codeTable, false, false), except that a row of its
  // own that exists already rises above every other row of its code that is
  // lighter than CodeTable::kPinnedWeight (and by 1 at least). A new word
  // still comes in with its weight, so a second choice puts it first.
  bool learnChosenBelowFirst(const CodeTable& codeTable);
  // Pins the candidate as the first entry of its code with its weight: every
  // entry of the code (and of the code without apostrophes, in full pinyin)
  // at least as heavy goes, then the candidate is stored with that weight.
  bool setMaxCandidate(const CodeTable& codeTable);
  // Whether (code, text) has a row of its own in the current table.
  bool isCodeTableInDatabase(const CodeTable& codeTable);
  // The user's words for a key, heaviest first, at most 20, marked USER with
  // weight 0. `fullpylist` holds the key's syllable positions.
  CodeTableList getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                    const PyCodeList& fullpylist);
  // The same, run on the SQLite layer's pool.
  Deferred<CodeTableList> getCodeTableOrderedByWeightInUserDBAsync(std::string code,
                                                                   PyCodeList fullpylist);

  // ---- Words by pinyin (decoder and extended dictionary) ----

  // The words the whole key can stand for: the decoder's single words by
  // unigram order with the extended dictionary's words after the best one,
  // each text once, at most `limit` (99 when limit <= 0). Full pinyin (or
  // zPyMode) reads `code` as typed letters; double pinyin through d2f().
  // splitPinyin: the first syllable of each position ("" without one), empty
  // on a cache hit. Ordinary calls (neither flag) use and fill the caches;
  // zPyMode works also with disableDatabase on and fills the cache;
  // assistCode neither reads nor fills them and does not cut the list.
  EngineResultCT getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                int32_t limit);
  // Double pinyin with typing correction: words of the keys as typed,
  // interleaved with a few words of the readings through neighbouring keys
  // (marked CORRECTED): T1, T2, K1, T3, K2, ... Level 0 gives none of the
  // latter; 1 gives at most 15 typed and 2 corrected words, 2 gives 12 and
  // 4, higher levels 10 and 6. Keys of 7 or more positions, of one letter
  // per position, and full pinyin go to getWordsFromDB. No cache is used.
  // Throws std::invalid_argument for a negative limit.
  EngineResultCT getWordsFromDBWithCorrectionPriority(const std::string& code,
                                                      int32_t correctionLevel, int32_t limit);
  // One word with exactly one syllable more than the key's positions
  // (`fullPyList`, or the key read by d2f() when empty; at least 2), marked
  // FUTURE: the user dictionary's heaviest (code = its Py), else the extended
  // dictionary's lightest, else the decoder's best; null when none. Unless
  // superSP or code-table mode is on, a word must not be longer than the key.
  CodeTablePtr getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList);

  // ---- Extended dictionary and abbreviated pinyin ----

  // Words of the extended dictionary (extended.db, tables "w2" to "w10") for
  // 2 to 10 syllable positions, fuzzy pinyin applied, lightest first.
  CodeTableList getCodeTableOrderedByWeightExtendedDB(const PyCodeList& pyList);
  // Phrases of superJP.db (tables "jw2" to "jw5") for one key per syllable,
  // heaviest first, at most 20. Without positions every key of `code` is
  // read as an initial by the translator.
  CodeTableList getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList);

  // ---- Code tables and custom phrases ----

  // Main code-table entries of a code (exact, prefix, or a pattern when the
  // code holds the mask key or "_"), lightest first, at most 200, MAIN.
  CodeTableList getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix);
  // Writes into each record the code of its text from the main code table
  // (the heaviest code wins); code-table mode only.
  void getCodeFromTable(const CodeTableList& tables);
  // The custom phrases of a code, CUSTOM, date and time macros expanded.
  CodeTableList getCustomCodeTableOrderedByWeight(const std::string& fromCode);

  // ---- English, emoji, assist codes ----

  // English words for typed letters from english.db and the spell checker.
  CodeTableList getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit);
  // The emoji of a text, each with `inputBuffer` as its code.
  CodeTableList getEmoji(const std::string& pyString, const std::string& inputBuffer);
  // The texts of an assist code, run together.
  std::string getAssistWord(const std::string& fromCode);
  // The assist codes of a text, joined by ", ".
  std::string getAssistCode(const std::string& fromWord);

  // ---- Key statistics (keyLoggerDBQueue) ----

  void checkKeyLoggerTable();
  // Adds n to the day's row, inserting it when there is none, in one
  // transaction.
  bool addCount(int32_t n, KeyLoggerType type, int32_t year, int32_t month, int32_t day);
  int64_t allCount(KeyLoggerType type);
  int64_t allCount(int32_t day, int32_t month, int32_t year, KeyLoggerType type);
  int64_t allCount(int32_t month, int32_t year, KeyLoggerType type);
  int64_t allCount(int32_t year, KeyLoggerType type);

  // ---- Association table (think.db, table "Think") ----

  void checkThinkTable();
  // The rowid of the pair (hash of the preceding text, following text), or -1.
  int64_t getThinkDBRowId(int64_t from, const std::string& to);
  // Counts the pair again, or inserts it and arms the undo for that row.
  bool updateThinkDB(const std::string& from, const std::string& to);
  // The following texts of `from`, most frequent first, at most 50.
  CodeTableList think(const std::string& from);
  bool isStringInThinkDB(const std::string& s);
  bool isTransitionInThinkDB(int64_t from, const std::string& to);
  // Removes `to` after every preceding text.
  bool removeFromThinkDB(const std::string& to);
  // Undoes the newest learned pair once: lowers its count, or deletes it
  // while its count is 0. Acts only on the row that updateThinkDB inserted.
  bool tryRemoveNewThink();

  // ---- Hints and the nine-key dictionary ----

  std::vector<std::string> getSmartHint(const std::string& key);
  CodeTableList getTransitionEn(const std::string& enStr);
  CodeTableList getWordsFromT9Dict(const std::string& digits);

 private:
  struct Links {
    Link mainCodeTable, superJP, extended, english, smartHint, emoji, assist, custom;
    Link keyLogger, user, think, t9dict;
  };
  // The newest pair that updateThinkDB inserted, for the undo.
  struct LearnedPair {
    int64_t rowid;
    int64_t from;
    std::string to;
  };

  void closeDatabaseLocked() REQUIRES(lifecycleMu_);
  Link link(Link Links::*field) const EXCLUDES(stateMu_);
  void setLink(Link Links::*field, Link link) EXCLUDES(stateMu_);
  ConfigPtr config() const EXCLUDES(stateMu_);

  mutable Mutex stateMu_;  // held only to copy or swap
  ConfigPtr config_ GUARDED_BY(stateMu_);
  KeyboardLayout keyboardLayout_ GUARDED_BY(stateMu_) = KeyboardLayout::Qwerty;
  TranslatorPtr d2f_ GUARDED_BY(stateMu_);
  Links links_ GUARDED_BY(stateMu_);

  Mutex lifecycleMu_;  // serializes reloads and closes

  LookupCache cache_;
  std::atomic<int64_t> decoderWaitMs_{kDecoderWait.count()};

  mutable Mutex thinkMu_;  // guards the undo state
  bool thinkDBCanRemoveLast_ GUARDED_BY(thinkMu_) = false;
  std::optional<LearnedPair> lastLearnedPair_ GUARDED_BY(thinkMu_);

  // Held by each learning write from its link snapshot to its last statement
  // and by closes while they drop the links; keeps one write's transaction
  // apart from another's on a shared connection. Lock order: lifecycleMu_,
  // writeMu_, then stateMu_ or thinkMu_.
  Mutex writeMu_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_ZE_DATABASE_H_
