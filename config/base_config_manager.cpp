#include "config/base_config_manager.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>

#include <unistd.h>

#include "config/folder_lock.h"
#include "platform/file_io.h"

namespace zanvo {

namespace {

constexpr const char* kSilenceFile = "silence.plist";
constexpr const char* kPunctuationFile = "PunctuationMapping.plist";

// Property-list value <-> setting value, with the load's type test.
template <typename T> std::optional<T> fromPlist(const PlistValue& v);
template <> std::optional<bool> fromPlist<bool>(const PlistValue& v) { return v.boolean(); }
template <> std::optional<int64_t> fromPlist<int64_t>(const PlistValue& v) { return v.integer(); }
template <> std::optional<int32_t> fromPlist<int32_t>(const PlistValue& v) {
  auto i = v.integer();
  if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*i);
}
template <> std::optional<std::string> fromPlist<std::string>(const PlistValue& v) {
  if (const std::string* s = v.string()) return *s;
  return std::nullopt;
}
template <> std::optional<StringMap> fromPlist<StringMap>(const PlistValue& v) {
  const PlistDict* d = v.dict();
  if (!d) return std::nullopt;
  StringMap out;
  for (const auto& [k, item] : *d) {
    const std::string* s = item.string();
    if (!s) return std::nullopt;
    out.emplace(k, *s);
  }
  return out;
}

PlistValue toPlist(bool v) { return PlistValue(v); }
PlistValue toPlist(int32_t v) { return PlistValue(v); }
PlistValue toPlist(int64_t v) { return PlistValue(v); }
PlistValue toPlist(const std::string& v) { return PlistValue(v); }
PlistDict toPlistDict(const StringMap& v) {
  PlistDict d;
  for (const auto& [k, s] : v) d.emplace(k, PlistValue(s));
  return d;
}
PlistValue toPlist(const StringMap& v) { return PlistValue(toPlistDict(v)); }

std::string fileName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps an unreadable file for the user instead of letting a save replace it.
// Returns whether the file is out of the way.
bool setAside(const std::string& path, const std::string& why) {
  std::string moved = moveAside(path);
  if (moved.empty()) {
    std::fprintf(stderr, "%s cannot be read (%s) nor moved aside; it is left as it is\n",
                 fileName(path).c_str(), why.c_str());
    return false;
  }
  std::fprintf(stderr, "%s cannot be read (%s); kept it as %s\n", fileName(path).c_str(), why.c_str(),
               moved.c_str());
  return true;
}

// Takes the save's turn on the data folder; says on the console when the
// save goes on without it. Nothing is said of a missing folder: the save
// then fails and says so itself.
class SaveTurn {
 public:
  SaveTurn(const std::string& folder, const std::string& file, std::chrono::milliseconds limit) : lock_(folder, limit) {
    switch (lock_.outcome()) {
      case FolderLock::Outcome::held:
        break;
      case FolderLock::Outcome::timedOut:
        std::fprintf(stderr, "%s: another save has held the data folder for over %lld ms; saving without waiting\n",
                     file.c_str(), static_cast<long long>(limit.count()));
        break;
      case FolderLock::Outcome::stillStuck:
        std::fprintf(stderr, "%s: another save still holds the data folder; saving without waiting\n", file.c_str());
        break;
      case FolderLock::Outcome::failed:
        if (lock_.error() != ENOENT) {
          std::fprintf(stderr, "%s: cannot lock the data folder (%s); saving without the lock\n", file.c_str(),
                       std::strerror(lock_.error()));
        }
        break;
    }
  }

 private:
  FolderLock lock_;
};

// The dictionary read contents hold; none when the file was missing,
// unreadable or holds none. Nothing is set aside: this only looks.
std::optional<PlistDict> dictIn(const FileContents& file) {
  if (file.status != FileContents::Status::Ok) return std::nullopt;
  try {
    return parsePlistDict(file.bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PlistDict> dictInFile(const std::string& path) { return dictIn(readWholeFile(path)); }

// Whether two reads of one file saw the same file: the same bytes, or both
// found it missing or unreadable.
bool sameContents(const FileContents& a, const FileContents& b) {
  return a.status == b.status && a.bytes == b.bytes;
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

BaseConfigManager::BaseConfigManager() : plist_(getPlistTool()) {}

BaseConfigManager::~BaseConfigManager() = default;

const StringMap& BaseConfigManager::defaultPunctuationMapping() {
  static const StringMap map = {
      {",", "，"}, {".", "。"}, {"\\", "、"}, {"/", "/"},   {"!", "！"}, {"?", "？"}, {"$", "¥"},
      {"^", "……"}, {"(", "（"}, {")", "）"},  {"_", "——"}, {":", "："}, {";", "；"}, {"'", "‘"},
      {"\"", "“"}, {"[", "【"}, {"]", "】"},  {"{", "｛"},  {"}", "｝"}, {"~", "～"}, {"`", "·"},
      {"<", "《"}, {">", "》"}, {"@", "@"},   {"#", "#"},   {"%", "%"},  {"&", "&"},  {"*", "*"},
      {"-", "-"},  {"=", "="},  {"+", "+"},   {"|", "|"},   {" ", " "},
  };
  return map;
}

const StringMap& BaseConfigManager::defaultSilenceApps() {
  static const StringMap apps = {
      {"com.apple.dt.Xcode", "Xcode"},
      {"com.apple.spotlight", "Spotlight(old)"},
      {"com.apple.dock.ecti", "Launchpad"},
      {"com.apple.siri.launcher", "Spotlight"},
  };
  return apps;
}

std::string BaseConfigManager::configPath() const {
  {
    MutexLock lock(mu_);
    if (configPath_) return *configPath_;
  }
  std::string path = dataFilePath("config.plist");
  MutexLock lock(mu_);
  if (!configPath_) configPath_ = std::move(path);
  return *configPath_;
}

void BaseConfigManager::setConfigPath(std::string path) {
  MutexLock lock(mu_);
  configPath_ = std::move(path);
}

PlistValue BaseConfigManager::valueIn(const Values& values, ConfigKeys key) {
  switch (key) {
#define ZANVO_CONFIG_GET(key, property, Setter, type, def) \
  case ConfigKeys::key: return toPlist(values.property);
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_GET)
#undef ZANVO_CONFIG_GET
    default: return PlistValue();
  }
}

bool BaseConfigManager::assign(Values& values, ConfigKeys key, const PlistValue& v) {
  switch (key) {
#define ZANVO_CONFIG_ASSIGN(key, property, Setter, type, def)                        \
  case ConfigKeys::key:                                                               \
    if (auto typed = fromPlist<ConfigCppType<ConfigType::type>>(v)) {                 \
      values.property = std::move(*typed);                                            \
      return true;                                                                    \
    }                                                                                 \
    return false;
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_ASSIGN)
#undef ZANVO_CONFIG_ASSIGN
    default: return false;
  }
}

PlistValue BaseConfigManager::value(ConfigKeys key) const {
  MutexLock lock(mu_);
  return valueLocked(key);
}

bool BaseConfigManager::setValue(ConfigKeys key, const PlistValue& v) {
  MutexLock lock(mu_);
  return assignLocked(key, v);
}

PlistDict BaseConfigManager::configData() const {
  MutexLock lock(mu_);
  return configData_;
}

StringMap BaseConfigManager::silenceDict() const {
  MutexLock lock(mu_);
  return silenceDict_;
}

void BaseConfigManager::setSilenceDict(StringMap apps) {
  MutexLock lock(mu_);
  silenceDict_ = std::move(apps);
}

StringMap BaseConfigManager::puncMapDict() const {
  MutexLock lock(mu_);
  return puncMapDict_;
}

void BaseConfigManager::setPuncMapDict(StringMap map) {
  MutexLock lock(mu_);
  puncMapDict_ = std::move(map);
}

std::string BaseConfigManager::dataFilePath(const std::string&) const {
  throw std::logic_error("subclass must implement!");
}

std::optional<PlistDict> BaseConfigManager::readDictFile(const std::string& path, bool& existed) const {
  FileContents file = readWholeFile(path);
  existed = file.status != FileContents::Status::Missing;
  if (file.status == FileContents::Status::Missing) return std::nullopt;
  if (file.status == FileContents::Status::Error) {
    setAside(path, file.error);
    return std::nullopt;
  }
  std::optional<PlistDict> dict;
  try {
    dict = parsePlistDict(file.bytes);
  } catch (const std::exception&) {
  }
  if (dict) return dict;
  setAside(path, "not a property-list dictionary");
  return std::nullopt;
}

std::optional<StringMap> BaseConfigManager::readStringMapFile(const std::string& path, bool& existed) const {
  auto dict = readDictFile(path, existed);
  if (!dict) return std::nullopt;
  auto map = fromPlist<StringMap>(PlistValue(std::move(*dict)));
  if (!map) setAside(path, "not a dictionary of texts");
  return map;
}

bool BaseConfigManager::holdsEmptyDict(const std::string& path) const {
  const std::optional<PlistDict> dict = dictInFile(path);
  return dict && dict->empty();
}

void BaseConfigManager::setSaveFailureHandler(SaveFailureHandler handler) {
  MutexLock lock(mu_);
  saveFailed_ = std::move(handler);
}

bool BaseConfigManager::writeDictFile(const std::string& path, const PlistDict& dict) const {
  SaveFailureHandler tell;
  {
    MutexLock lock(mu_);
    tell = saveFailed_;
  }
  const std::string why = writeDictFileQuietly(path, dict);
  if (!why.empty() && tell) tell(fileName(path), why);
  return why.empty();
}

std::string BaseConfigManager::writeDictFileQuietly(const std::string& path, const PlistDict& dict) const {
  bool kept = false;
  {
    MutexLock lock(mu_);
    kept = keptUnreadable_.count(path) > 0;
  }
  std::string why;
  if (kept) {
    std::fprintf(stderr, "%s was not saved: the unreadable file at %s is kept\n", fileName(path).c_str(),
                 path.c_str());
    why = "unreadable file kept";
  } else {
    try {
      // Every start saves the settings it read: a file that already holds
      // these bytes is left alone (no rewrite, no flush on the way to the
      // first key).
      const PlistValue value(dict);
      const FileContents current = readWholeFile(path);
      if (current.status == FileContents::Status::Ok && current.bytes == plist_->writePlistToData(value)) {
        // A save cut off earlier may have left its temporary file: a save
        // clears those even when it has nothing to write.
        removeOrphanedTemporaries(path);
        return {};
      }
      if (!plist_->writePlist(path, value)) why = std::strerror(errno);
    } catch (const std::exception& e) {
      why = e.what();
    }
    // The old file stays whole.
    if (!why.empty()) {
      std::fprintf(stderr, "%s was not saved to %s: %s\n", fileName(path).c_str(), path.c_str(), why.c_str());
    }
  }
  return why;
}

void BaseConfigManager::loadConfig() {
  const std::string path = configPath();
  const std::string puncPath = dataFilePath(kPunctuationFile);
  const std::string silencePath = dataFilePath(kSilenceFile);
  bool configExisted = false;
  std::optional<PlistDict> config = readDictFile(path, configExisted);
  bool puncExisted = false;
  std::optional<StringMap> punc = readStringMapFile(puncPath, puncExisted);
  bool silenceExisted = false;
  std::optional<StringMap> silence = readStringMapFile(silencePath, silenceExisted);
  {
    MutexLock lock(mu_);
    // An unreadable file that is still in place (it could not be moved
    // aside) must not be saved over.
    keptUnreadable_.clear();
    for (const auto& [file, read, existed] : {std::tuple{path, config.has_value(), configExisted},
                                              std::tuple{puncPath, punc.has_value(), puncExisted},
                                              std::tuple{silencePath, silence.has_value(), silenceExisted}}) {
      if (!read && existed && pathExists(file)) keptUnreadable_.insert(file);
    }
    if (config) {
      configData_ = std::move(*config);
      for (const ConfigKeyBinding& binding : persistedConfigKeys()) {
        auto it = configData_.find(std::string(rawValue(binding.key)));
        if (it != configData_.end()) assignLocked(binding.key, it->second);
      }
    }
    // Without a configuration only the companion files that exist are
    // applied, so that a lost configuration never resets them.
    if (config || puncExisted) {
      puncMapDict_ = punc && !punc->empty() ? std::move(*punc) : defaultPunctuationMapping();
    }
    if (config || silenceExisted) {
      silenceDict_ = silence ? std::move(*silence) : defaultSilenceApps();
    }
    markSyncedLocked();
  }
  migrateStartingMode();
}

void BaseConfigManager::migrateStartingMode() {
  if (startingMode() != 0) return;
  const PlistDict data = configData();
  auto enMode = data.find("PersistedEnMode");
  if (enMode != data.end() && enMode->second.boolean() == true) {
    setStartingMode(2);
    saveConfig();
    return;
  }
  auto silence = data.find("Silence");
  if (silence != data.end() && silence->second.boolean() == true) setStartingMode(1);
  saveConfig();
}

void BaseConfigManager::markSyncedLocked() {
  synced_ = values_;
  syncedSilence_ = silenceDict_;
  syncedPunc_ = puncMapDict_;
  replaceWhole_ = false;
}

PlistDict BaseConfigManager::mergedConfig(const FileContents& file, const Values& values, const Values& synced,
                                          const PlistDict& configData, bool whole) {
  // A file that is missing or unreadable is replaced by this object's entries.
  std::optional<PlistDict> stored;
  if (!whole) stored = dictIn(file);
  PlistDict merged = stored ? std::move(*stored) : configData;
  Values scratch;
  for (const ConfigKeyBinding& binding : persistedConfigKeys()) {
    const std::string name(rawValue(binding.key));
    PlistValue mine = valueIn(values, binding.key);
    auto there = merged.find(name);
    const bool changedHere = mine != valueIn(synced, binding.key);
    if (whole || changedHere || there == merged.end() || !assign(scratch, binding.key, there->second)) {
      merged[name] = std::move(mine);
    }
  }
  return merged;
}

PlistDict BaseConfigManager::settledConfig(const std::string& path, const Values& values, const Values& synced,
                                           const PlistDict& configData, bool whole) const {
  // Step 1: merge this object's changes into the file as it is now.
  FileContents seen;
  if (!whole) seen = readWholeFile(path);
  PlistDict merged = mergedConfig(seen, values, synced, configData, whole);
  for (int attempt = 1;; ++attempt) {
    std::function<void()> stall;
    {
      MutexLock lock(mu_);
      stall = configMergedForTesting_;
    }
    if (stall) stall();
    // Step 2: a save that stopped here past the other program's turn limit
    // finds the file replaced; what it read is then stale, not to be
    // written back.
    if (whole) return merged;
    FileContents now = readWholeFile(path);
    if (sameContents(now, seen)) return merged;
    // Step 3: merge again from the new contents. A file that keeps changing
    // gets the latest merge after the last attempt.
    seen = std::move(now);
    merged = mergedConfig(seen, values, synced, configData, whole);
    if (attempt == kMergeAttempts) return merged;
  }
}

void BaseConfigManager::setConfigMergedHookForTesting(std::function<void()> hook) {
  MutexLock lock(mu_);
  configMergedForTesting_ = std::move(hook);
}

void BaseConfigManager::saveConfig() {
  const std::string path = configPath();
  Values values;
  Values synced;
  PlistDict configData;
  StringMap silence;
  StringMap punc;
  bool silenceChanged = false;
  bool puncChanged = false;
  bool whole = false;
  {
    MutexLock lock(mu_);
    values = values_;
    synced = synced_;
    configData = configData_;
    silence = silenceDict_;
    punc = puncMapDict_;
    whole = replaceWhole_;
    silenceChanged = whole || silence != syncedSilence_;
    puncChanged = whole || punc != syncedPunc_;
  }
  const std::string silencePath = dataFilePath(kSilenceFile);
  const std::string puncPath = dataFilePath(kPunctuationFile);
  std::vector<std::pair<std::string, std::string>> failed;
  // Whether each file now holds what memory held at the start of the save.
  const auto write = [this, &failed](const std::string& file, const PlistDict& dict) {
    std::string why = writeDictFileQuietly(file, dict);
    if (why.empty()) return true;
    failed.emplace_back(file, std::move(why));
    return false;
  };
  {
    SaveTurn turn(folderOf(path), fileName(path), saveTurnLimit_.load());
    PlistDict config = settledConfig(path, values, synced, configData, whole);
    const bool configSaved = write(path, config);
    // A list this object did not change is the other program's to write.
    // A stored empty map means the default pairs: a load that read one holds
    // the defaults, and saving them back would rewrite the file on every
    // second start for nothing.
    const bool silenceKept = !silenceChanged && pathExists(silencePath);
    const bool puncKept = (!puncChanged && pathExists(puncPath)) ||
                          (punc == defaultPunctuationMapping() && holdsEmptyDict(puncPath));
    // A list left as it is still loses the temporary files that saves cut
    // off left of it (a write clears them itself).
    if (silenceKept) removeOrphanedTemporaries(silencePath);
    if (puncKept) removeOrphanedTemporaries(puncPath);
    const bool silenceSaved = silenceKept || write(silencePath, toPlistDict(silence));
    const bool puncSaved = puncKept || write(puncPath, toPlistDict(punc));
    MutexLock lock(mu_);
    configData_ = std::move(config);
    // A change made meanwhile on another thread, or one that could not be
    // written, stays a change for the next save.
    if (configSaved) synced_ = values;
    if (silenceSaved) syncedSilence_ = silence;
    if (puncSaved) syncedPunc_ = punc;
    if (whole && failed.empty()) replaceWhole_ = false;
  }
  SaveFailureHandler tell;
  {
    MutexLock lock(mu_);
    tell = saveFailed_;
  }
  if (tell) {
    for (const auto& [file, why] : failed) tell(fileName(file), why);
  }
  configDidSave();
}

void BaseConfigManager::resetToDefaults() {
  MutexLock lock(mu_);
  values_ = Values{};
  configData_.clear();
  silenceDict_ = defaultSilenceApps();
  puncMapDict_ = defaultPunctuationMapping();
  // The reset replaces whatever was there, also a file that could not be read.
  keptUnreadable_.clear();
  replaceWhole_ = true;
}

void BaseConfigManager::removeSilenceApp(const std::string& bundleIdentifier) {
  StringMap silence;
  {
    MutexLock lock(mu_);
    silenceDict_.erase(bundleIdentifier);
    silence = silenceDict_;
  }
  saveSilence(silence);
}

void BaseConfigManager::resetPunctuationMapping() {
  StringMap punc = defaultPunctuationMapping();
  setPuncMapDict(punc);
  savePunc(punc);
}

void BaseConfigManager::saveSilenceDict() { saveSilence(silenceDict()); }

void BaseConfigManager::savePuncMapDict() { savePunc(puncMapDict()); }

void BaseConfigManager::saveSilence(const StringMap& silence) {
  const std::string path = dataFilePath(kSilenceFile);
  bool saved = false;
  {
    SaveTurn turn(folderOf(path), fileName(path), saveTurnLimit_.load());
    saved = writeDictFile(path, toPlistDict(silence));
  }
  if (saved) {
    MutexLock lock(mu_);
    syncedSilence_ = silence;
  }
  configDidSave();
}

void BaseConfigManager::savePunc(const StringMap& punc) {
  const std::string path = dataFilePath(kPunctuationFile);
  bool saved = false;
  {
    SaveTurn turn(folderOf(path), fileName(path), saveTurnLimit_.load());
    saved = writeDictFile(path, toPlistDict(punc));
  }
  if (saved) {
    MutexLock lock(mu_);
    syncedPunc_ = punc;
  }
  configDidSave();
}

}  // namespace zanvo
