// BaseConfigManager: the typed settings model both programs share. It holds
// every setting with its default, loads and saves "config.plist" and its two
// companion lists "silence.plist" (silent applications) and
// "PunctuationMapping.plist" (the punctuation map), and migrates the legacy
// English-mode entries into startingMode.
//
// Where the files live (dataFilePath) and what follows a save (configDidSave)
// are hooks of each program's subclass. A setter only changes memory; callers
// assign and then call saveConfig().
//
// Files, in the data folder, each a property list (XML written; XML or binary
// read) whose root is a dictionary:
//   "config.plist"              key name -> value: Booleans, integers (both
//                               widths), texts, and KeyboardShortcutStorage
//                               as a dictionary of texts
//   "silence.plist"             bundle identifier -> display name
//   "PunctuationMapping.plist"  typed character -> replacement text
//
// File rules:
//   - entries of "config.plist" that are no key survive every save;
//   - a value of the wrong type leaves that setting at its current value
//     (integers must fit the setting's width; a Boolean must be a Boolean);
//   - the punctuation map falls back to the 33 default pairs when its file is
//     absent, unreadable or empty; the silence list to its 4 defaults when its
//     file is absent or unreadable (an empty stored list is kept); without a
//     readable "config.plist" only the companion files that exist are read;
//   - a file that exists but cannot be read as a dictionary of the expected
//     shape is renamed to "<name>.bad-<UTC time>" before anything can be
//     written over it, and a console line says so;
//   - a file that cannot be read nor moved aside is left alone: saves skip
//     it (with a console line) until a load reads it or finds it gone;
//   - every file is replaced atomically (temporary file, flush, rename); a
//     failed write leaves the old file whole, a console line names the file
//     and the cause, and the save-failure handler hears of it (a program
//     with windows tells the user);
//   - both programs save into the same files, each from the values it last
//     loaded: saveConfig() writes only what this object changed since its
//     last load or save (and what the file lacks or holds in the wrong type),
//     over the file as it is now, so that a save never puts back values
//     another program has since replaced. "config.plist" merges key by key;
//     a companion list is written whole when it changed here or is missing.
//     Just before writing "config.plist" a save reads it again, and when
//     another save replaced it since the merge read it (one that went on
//     without its turn while this save was stopped), merges again from the
//     new contents, up to kMergeAttempts merges in all. What the other
//     program writes between that last read and the rename (or after the
//     last merge) can still be overwritten.
//     After resetToDefaults() the next save writes everything. Every save
//     of both programs (saveConfig and the single-list saves) takes its turn
//     on an flock(2) of the data folder (FolderLock); a turn not had within
//     kSaveTurnLimit (the other program stopped inside its save) is logged
//     and the save goes on without it.
//
// Thread-safety: every accessor and operation may be called from any thread
// (the engine reads settings on its own threads while the main thread changes
// them). Each getter returns a copy taken under the object's lock; loads and
// saves apply or snapshot all values in one step. The hooks run without the
// lock held.
#ifndef ZANVO_CONFIG_BASE_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_BASE_CONFIG_MANAGER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/mutex.h"
#include "config/color_value.h"
#include "config/config_keys.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/plist_value.h"

namespace zanvo {

struct FileContents;

using StringMap = std::map<std::string, std::string>;

template <ConfigType T> struct ConfigCpp;
template <> struct ConfigCpp<ConfigType::Bool> { using type = bool; };
template <> struct ConfigCpp<ConfigType::Int32> { using type = int32_t; };
template <> struct ConfigCpp<ConfigType::Int64> { using type = int64_t; };
template <> struct ConfigCpp<ConfigType::String> { using type = std::string; };
template <> struct ConfigCpp<ConfigType::StringMap> { using type = StringMap; };
template <ConfigType T> using ConfigCppType = typename ConfigCpp<T>::type;

class BaseConfigManager {
 public:
  // Every default set; reads no file (the owner calls loadConfig next).
  BaseConfigManager();
  virtual ~BaseConfigManager();
  BaseConfigManager(const BaseConfigManager&) = delete;
  BaseConfigManager& operator=(const BaseConfigManager&) = delete;

  // One reader and one writer per persisted setting: fourCode() and
  // setFourCode(v), s2t() and setS2t(v), candidateBarHideNumber() and
  // setCandidateBarHideNumber(v), ...
#define ZANVO_CONFIG_ACCESSORS(key, property, Setter, type, def)                 \
  ConfigCppType<ConfigType::type> property() const { return get(&Values::property); } \
  void set##Setter(ConfigCppType<ConfigType::type> v) { set(&Values::property, std::move(v)); }
  ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_ACCESSORS)
#undef ZANVO_CONFIG_ACCESSORS

  // Settings that live in memory only.
  bool cleanUserDict() const { return get(&Values::cleanUserDict); }
  void setCleanUserDict(bool v) { set(&Values::cleanUserDict, v); }
  bool lightAlpha() const { return get(&Values::lightAlpha); }
  void setLightAlpha(bool v) { set(&Values::lightAlpha, v); }
  int32_t expDicVersion() const { return get(&Values::expDicVersion); }
  void setExpDicVersion(int32_t v) { set(&Values::expDicVersion, v); }
  int32_t englishDBVersion() const { return get(&Values::englishDBVersion); }
  void setEnglishDBVersion(int32_t v) { set(&Values::englishDBVersion, v); }

  // dataFilePath("config.plist"), fixed on first use.
  std::string configPath() const;
  void setConfigPath(std::string path);

  bool isCodeTableModeOn() const { return codeTableVersion() >= 0; }
  bool isAssistCodeModeOn() const { return assistCodePlanVersion() >= 0; }

  // The persisted setting of `key` as a property-list value; Absent for a
  // key that is not persisted.
  PlistValue value(ConfigKeys key) const;
  // Assigns a persisted setting by key when `v` passes the same type test as
  // a load (integers must fit a 32-bit setting). False, and nothing changed,
  // otherwise.
  bool setValue(ConfigKeys key, const PlistValue& v);

  // The raw contents of "config.plist" as last loaded, with every persisted
  // setting as of the last save.
  PlistDict configData() const;
  StringMap silenceDict() const;
  void setSilenceDict(StringMap apps);
  StringMap puncMapDict() const;
  void setPuncMapDict(StringMap map);

  static const StringMap& defaultPunctuationMapping();  // 33 pairs
  static const StringMap& defaultSilenceApps();         // 4 entries

  // The full path of a file of the data folder. The base version throws
  // std::logic_error("subclass must implement!").
  virtual std::string dataFilePath(const std::string& name) const;
  // Runs at the end of every save; empty here.
  virtual void configDidSave() {}
  // The last step of every load: while startingMode is 0, derives it from the
  // legacy entries "PersistedEnMode" (true -> 2) or "Silence" (true -> 1)
  // and saves.
  virtual void migrateStartingMode();
  // Writes this object's changes to "config.plist", "silence.plist" and
  // "PunctuationMapping.plist" (see the file rules), then calls
  // configDidSave(). Memory keeps its values: a change another program made
  // reaches this object through its next load.
  virtual void saveConfig();
  // Reads the three files over the current values, then migrateStartingMode().
  virtual void loadConfig();

  // Called with the file's name ("config.plist") and the cause whenever a
  // file is not saved, on the saving thread, without the lock held.
  using SaveFailureHandler = std::function<void(const std::string& file, const std::string& why)>;
  void setSaveFailureHandler(SaveFailureHandler handler);

  // How long a save waits for its turn on the data folder. A save takes
  // milliseconds; a holder past the limit has stopped (a debugger, a
  // suspended job), and the file is replaced atomically either way.
  static constexpr std::chrono::milliseconds kSaveTurnLimit{1000};
  // Tests that hold the turn themselves while they work lengthen it, so
  // that the save waits for them however slow their own writes are.
  void setSaveTurnLimit(std::chrono::milliseconds limit) { saveTurnLimit_ = limit; }
  // How often a save merges "config.plist" at most: it reads the file again
  // just before writing and merges anew while another save has replaced it
  // meanwhile; after the last attempt it writes its latest merge.
  static constexpr int kMergeAttempts = 3;
  // Runs on the saving thread each time saveConfig() has merged
  // "config.plist", before it looks at the file again and writes: tests
  // stall a save there. Unset in the programs.
  void setConfigMergedHookForTesting(std::function<void()> hook);

  // Every setting back to what a newly made object holds, the default
  // punctuation map and silent applications, and no entry of "config.plist"
  // that is no key: the next save writes nothing of the earlier values.
  // Memory only; the caller saves.
  void resetToDefaults();

  // Removes one silent application (an absent one is no error), writes
  // "silence.plist" and calls configDidSave().
  void removeSilenceApp(const std::string& bundleIdentifier);
  // Restores the 33 default pairs, writes "PunctuationMapping.plist" and calls
  // configDidSave().
  void resetPunctuationMapping();
  // Write "silence.plist" (respectively "PunctuationMapping.plist") alone
  // from memory and call configDidSave(): the list editors' save of one change.
  void saveSilenceDict();
  void savePuncMapDict();

 private:
  struct Values {
#define ZANVO_CONFIG_FIELD(key, property, Setter, type, def) ConfigCppType<ConfigType::type> property = def;
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_FIELD)
#undef ZANVO_CONFIG_FIELD
    bool cleanUserDict = false;
    bool lightAlpha = false;
    int32_t expDicVersion = 0;
    int32_t englishDBVersion = 0;
  };

  template <typename T>
  T get(T Values::*field) const {
    MutexLock lock(mu_);
    return values_.*field;
  }
  template <typename T>
  void set(T Values::*field, T v) {
    MutexLock lock(mu_);
    values_.*field = std::move(v);
  }

  static bool assign(Values& values, ConfigKeys key, const PlistValue& v);
  static PlistValue valueIn(const Values& values, ConfigKeys key);
  // Both need mu_ held.
  bool assignLocked(ConfigKeys key, const PlistValue& v) REQUIRES(mu_) { return assign(values_, key, v); }
  PlistValue valueLocked(ConfigKeys key) const REQUIRES(mu_) { return valueIn(values_, key); }
  // Notes the values in memory as the ones the files hold; needs mu_ held.
  void markSyncedLocked() REQUIRES(mu_);
  // Write one companion list, note it as stored and call configDidSave().
  void saveSilence(const StringMap& silence);
  void savePunc(const StringMap& punc);

  // Reads a dictionary property list. Sets `existed` to whether the file was
  // there. A file that is there but does not parse as a dictionary is moved
  // aside and answers none.
  std::optional<PlistDict> readDictFile(const std::string& path, bool& existed) const;
  // Same for a dictionary from string to string.
  std::optional<StringMap> readStringMapFile(const std::string& path, bool& existed) const;
  // Answers whether the file now holds `dict`.
  bool writeDictFile(const std::string& path, const PlistDict& dict) const;
  // Writes without telling the save-failure handler; answers why it failed
  // ("" when the file holds `dict`).
  std::string writeDictFileQuietly(const std::string& path, const PlistDict& dict) const;
  // The file's entries as `file` read them with this object's changes over
  // them.
  static PlistDict mergedConfig(const FileContents& file, const Values& values, const Values& synced,
                                const PlistDict& configData, bool whole);
  // The stored configuration a save writes: the merge of the file as it is
  // just before the write (see kMergeAttempts).
  PlistDict settledConfig(const std::string& path, const Values& values, const Values& synced,
                          const PlistDict& configData, bool whole) const;
  // Whether the file at `path` reads as a property-list dictionary without entries.
  bool holdsEmptyDict(const std::string& path) const;

  mutable Mutex mu_;
  Values values_ GUARDED_BY(mu_);
  PlistDict configData_ GUARDED_BY(mu_);
  StringMap silenceDict_ GUARDED_BY(mu_);
  StringMap puncMapDict_ GUARDED_BY(mu_);
  // The values as of the last load or save: what differs from them is this
  // object's change, which a save writes.
  Values synced_ GUARDED_BY(mu_);
  StringMap syncedSilence_ GUARDED_BY(mu_);
  StringMap syncedPunc_ GUARDED_BY(mu_);
  // Set by resetToDefaults(): the next save replaces the files whole.
  bool replaceWhole_ GUARDED_BY(mu_) = false;
  mutable std::optional<std::string> configPath_ GUARDED_BY(mu_);
  // The files of the last load that could not be read nor moved aside:
  // saves leave them alone.
  std::set<std::string> keptUnreadable_ GUARDED_BY(mu_);
  std::unique_ptr<PlistTool> plist_;
  SaveFailureHandler saveFailed_ GUARDED_BY(mu_);
  std::atomic<std::chrono::milliseconds> saveTurnLimit_{kSaveTurnLimit};
  std::function<void()> configMergedForTesting_ GUARDED_BY(mu_);
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_BASE_CONFIG_MANAGER_H_
