#include "config/base_config_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>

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
    std::lock_guard lock(mu_);
    if (configPath_) return *configPath_;
  }
  std::string path = dataFilePath("config.plist");
  std::lock_guard lock(mu_);
  if (!configPath_) configPath_ = std::move(path);
  return *configPath_;
}

void BaseConfigManager::setConfigPath(std::string path) {
  std::lock_guard lock(mu_);
  configPath_ = std::move(path);
}

PlistValue BaseConfigManager::valueLocked(ConfigKeys key) const {
  switch (key) {
#define ZANVO_CONFIG_GET(key, property, Setter, type, def) \
  case ConfigKeys::key: return toPlist(values_.property);
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_GET)
#undef ZANVO_CONFIG_GET
    default: return PlistValue();
  }
}

bool BaseConfigManager::assignLocked(ConfigKeys key, const PlistValue& v) {
  switch (key) {
#define ZANVO_CONFIG_ASSIGN(key, property, Setter, type, def)                        \
  case ConfigKeys::key:                                                               \
    if (auto typed = fromPlist<ConfigCppType<ConfigType::type>>(v)) {                 \
      values_.property = std::move(*typed);                                           \
      return true;                                                                    \
    }                                                                                 \
    return false;
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_CONFIG_ASSIGN)
#undef ZANVO_CONFIG_ASSIGN
    default: return false;
  }
}

PlistValue BaseConfigManager::value(ConfigKeys key) const {
  std::lock_guard lock(mu_);
  return valueLocked(key);
}

bool BaseConfigManager::setValue(ConfigKeys key, const PlistValue& v) {
  std::lock_guard lock(mu_);
  return assignLocked(key, v);
}

PlistDict BaseConfigManager::configData() const {
  std::lock_guard lock(mu_);
  return configData_;
}

StringMap BaseConfigManager::silenceDict() const {
  std::lock_guard lock(mu_);
  return silenceDict_;
}

void BaseConfigManager::setSilenceDict(StringMap apps) {
  std::lock_guard lock(mu_);
  silenceDict_ = std::move(apps);
}

StringMap BaseConfigManager::puncMapDict() const {
  std::lock_guard lock(mu_);
  return puncMapDict_;
}

void BaseConfigManager::setPuncMapDict(StringMap map) {
  std::lock_guard lock(mu_);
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
  const FileContents file = readWholeFile(path);
  if (file.status != FileContents::Status::Ok) return false;
  try {
    const std::optional<PlistDict> dict = parsePlistDict(file.bytes);
    return dict && dict->empty();
  } catch (const std::exception&) {
    return false;
  }
}

void BaseConfigManager::setSaveFailureHandler(SaveFailureHandler handler) {
  std::lock_guard lock(mu_);
  saveFailed_ = std::move(handler);
}

void BaseConfigManager::writeDictFile(const std::string& path, const PlistDict& dict) const {
  SaveFailureHandler tell;
  bool kept = false;
  {
    std::lock_guard lock(mu_);
    kept = keptUnreadable_.count(path) > 0;
    tell = saveFailed_;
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
        return;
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
  if (!why.empty() && tell) tell(fileName(path), why);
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
    std::lock_guard lock(mu_);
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

void BaseConfigManager::saveConfig() {
  const std::string path = configPath();
  PlistDict config;
  StringMap silence;
  StringMap punc;
  {
    std::lock_guard lock(mu_);
    for (const ConfigKeyBinding& binding : persistedConfigKeys()) {
      configData_[std::string(rawValue(binding.key))] = valueLocked(binding.key);
    }
    config = configData_;
    silence = silenceDict_;
    punc = puncMapDict_;
  }
  writeDictFile(path, config);
  writeDictFile(dataFilePath(kSilenceFile), toPlistDict(silence));
  // A stored empty map means the default pairs: a load that read one holds
  // the defaults, and saving them back would rewrite the file on every
  // second start for nothing.
  const std::string puncPath = dataFilePath(kPunctuationFile);
  if (punc != defaultPunctuationMapping() || !holdsEmptyDict(puncPath)) writeDictFile(puncPath, toPlistDict(punc));
  configDidSave();
}

void BaseConfigManager::resetToDefaults() {
  std::lock_guard lock(mu_);
  values_ = Values{};
  configData_.clear();
  silenceDict_ = defaultSilenceApps();
  puncMapDict_ = defaultPunctuationMapping();
  // The reset replaces whatever was there, also a file that could not be read.
  keptUnreadable_.clear();
}

void BaseConfigManager::removeSilenceApp(const std::string& bundleIdentifier) {
  StringMap silence;
  {
    std::lock_guard lock(mu_);
    silenceDict_.erase(bundleIdentifier);
    silence = silenceDict_;
  }
  writeDictFile(dataFilePath(kSilenceFile), toPlistDict(silence));
  configDidSave();
}

void BaseConfigManager::resetPunctuationMapping() {
  StringMap punc = defaultPunctuationMapping();
  setPuncMapDict(punc);
  writeDictFile(dataFilePath(kPunctuationFile), toPlistDict(punc));
  configDidSave();
}

void BaseConfigManager::saveSilenceDict() {
  writeDictFile(dataFilePath(kSilenceFile), toPlistDict(silenceDict()));
  configDidSave();
}

void BaseConfigManager::savePuncMapDict() {
  writeDictFile(dataFilePath(kPunctuationFile), toPlistDict(puncMapDict()));
  configDidSave();
}

}  // namespace zanvo
