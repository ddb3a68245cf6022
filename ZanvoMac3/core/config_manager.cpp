#include "ZanvoMac3/core/config_manager.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "config/app_config_manager.h"
#include "platform/safe_path.h"
#include "engine/utils/executor.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"
#include "platform/file_io.h"
#include "platform/imhost/main_queue.h"

namespace zanvo {
namespace {

constexpr const char* kSchemeFolder = "KeyMaps/";
constexpr const char* kBootButtonFolder = "BootButtons/";
constexpr const char* kSchemeVersion = "2.0";
constexpr const char* kLastAppliedScheme = "spScheme.plist";

}  // namespace

const ConfigManager::BootButtonMap& ConfigManager::defaultShortCutInputDic() {
  static const BootButtonMap* map = [] {
    auto* m = new BootButtonMap{
        {"a", "！"}, {"b", "%"}, {"c", "”"}, {"d", "、"}, {"e", "+"},
        {"f", "#繁简切换"}, {"g", "·"}, {"h", "《》#光标左移"}, {"i", "，"},
        {"j", "“”#光标左移"}, {"k", "（）#光标左移"}, {"l", "【】#光标左移"},
        {"m", "‘’#光标左移"}, {"n", "#行尾"}, {"o", "←"}, {"p", "→"}, {"q", "#"},
        {"r", "-"}, {"s", "……"}, {"t", "="}, {"u", "#撤销上屏"}, {"v", "——"},
        {"w", "？"}, {"x", "_"}, {"y", "@"}, {"z", "“"}, {";", "；"},
    };
    // Swipe-down keys of touch keyboards: letters give nothing, "'" a quote.
    for (char c = 'a'; c <= 'z'; ++c) m->emplace(std::string(1, c) + "⇣", "");
    m->emplace("'⇣", "‘");
    return m;
  }();
  return *map;
}

ConfigManager::ConfigManager(PlatformPaths paths, RunLater runLater)
    : InputMethodConfigManager(std::move(paths)),
      runLater_(std::move(runLater)),
      shortCutInputDic_(std::make_shared<const BootButtonMap>(defaultShortCutInputDic())) {}

std::shared_ptr<ConfigManager> ConfigManager::create(PlatformPaths paths, RunLater runLater) {
  // A new user's first load saves at once: the folder must be there.
  std::error_code error;
  std::filesystem::create_directories(paths.dataFolder(), error);
  if (error) std::fprintf(stderr, "cannot make the data folder %s: %s\n", paths.dataFolder().c_str(), error.message().c_str());
  std::shared_ptr<ConfigManager> config(new ConfigManager(std::move(paths), std::move(runLater)));
  config->loadConfig();
  return config;
}

const std::shared_ptr<ConfigManager>& ConfigManager::shared() {
  static const std::shared_ptr<ConfigManager> instance =
      create(PlatformPaths::fromEnvironment(), delayedOnPool(mainQueue(), generalPool()));
  return instance;
}

ConfigManager::RunLater ConfigManager::delayedOnPool(MainQueue& queue, Executor& pool) {
  return [&queue, &pool](std::chrono::milliseconds delay, std::function<void()> job) {
    queue.postAfter(delay, [&pool, job = std::move(job)] { pool.execute(job); });
  };
}

ConfigManager::~ConfigManager() {
  {
    std::lock_guard lock(saveMu_);
    stopSaver_ = true;
  }
  saveCv_.notify_all();
  if (saver_.joinable()) saver_.join();
}

void ConfigManager::saveConfigSoon() {
  {
    std::lock_guard lock(saveMu_);
    ++savesAsked_;
    if (!saver_.joinable()) saver_ = std::thread([this] { runSaves(); });
  }
  saveCv_.notify_all();
}

void ConfigManager::runSaves() {
  std::unique_lock lock(saveMu_);
  for (;;) {
    saveCv_.wait(lock, [this] { return stopSaver_ || savesEnded_ < savesAsked_; });
    if (savesEnded_ == savesAsked_) return;  // stopping, nothing asked
    // One save writes memory as it is when it starts: it serves every save
    // asked for until then.
    const uint64_t serves = savesAsked_;
    lock.unlock();
    try {
      saveConfig();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "settings not saved: %s\n", e.what());
    }
    lock.lock();
    savesEnded_ = serves;
    saveCv_.notify_all();
  }
}

void ConfigManager::waitForSaves() {
  std::unique_lock lock(saveMu_);
  const uint64_t asked = savesAsked_;
  saveCv_.wait(lock, [this, asked] { return savesEnded_ >= asked; });
}

void ConfigManager::loadConfig() {
  waitForSaves();
  InputMethodConfigManager::loadConfig();
}

void ConfigManager::setSaveAnnouncer(std::function<void()> announce) {
  std::lock_guard lock(announceMu_);
  announcer_ = std::move(announce);
}

void ConfigManager::configDidSave() {
  PlistDict now = configData();
  std::function<void()> announce;
  {
    std::lock_guard lock(announceMu_);
    if (now == announced_) return;
    announced_ = std::move(now);
    announce = announcer_;
  }
  if (announce) announce();
}

void ConfigManager::migrateStartingMode() {
  {
    // What the load read: its own migration's save says only a change.
    std::lock_guard lock(announceMu_);
    announced_ = configData();
  }
  InputMethodConfigManager::migrateStartingMode();
  reloadSchemeMap();
  const uint64_t load = ++loads_;
  std::weak_ptr<ConfigManager> self = weak_from_this();
  if (!runLater_ || self.expired()) return;
  runLater_(kBootButtonDelay, [self, load] {
    auto config = self.lock();
    if (!config) return;
    try {
      config->readBootButtons(load);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "boot-button list not read: %s\n", e.what());
    }
  });
}

ConfigManager::SchemeRead ConfigManager::reloadSchemeMap() {
  SchemeRead read{inputPlanName(), {}};
  const std::string& plan = read.plan;
  const auto kept = [this, &read](std::string why) {
    std::fprintf(stderr, "input plan \"%s\": %s; the scheme stays\n", read.plan.c_str(), why.c_str());
    read.error = std::move(why);
    // With none in force yet (a start), the copy the settings program made
    // when it last applied a scheme, which it checks first, stands in:
    // better the previous scheme than no double pinyin at all.
    if (inputPlanMap().empty()) useLastAppliedScheme();
    return read;
  };
  // The name itself first: "." + ".plist" would pass as a file name.
  InsidePath file = pathInside(documentFolder() + kSchemeFolder, plan, true);
  if (file) file = pathInside(documentFolder() + kSchemeFolder, plan + ".plist", true);
  if (!file) return kept("方案名称不可用（" + file.error + "）");
  std::string path = file.path;
  // A scheme the user keeps no file of is the shipped one of that name: the
  // document folder is filled only by the settings program.
  std::error_code error;
  if (!std::filesystem::exists(path, error) && plan.find('/') == std::string::npos) {
    if (auto shipped = ResourceLocator::pathForResource(plan, "plist")) path = *shipped;
  }
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > kMostSchemeBytes) {
    return kept("方案文件太大，不是双拼方案: " + path);
  }
  const FileContents contents = readWholeFile(path);
  if (contents.status == FileContents::Status::Missing) return kept("找不到方案文件 " + file.path);
  if (contents.status != FileContents::Status::Ok) return kept("方案文件读不出来（" + contents.error + "）: " + path);
  std::optional<PlistDict> scheme;
  try {
    scheme = parsePlistDict(contents.bytes);
  } catch (const std::exception&) {
    scheme.reset();
  }
  if (!scheme) return kept("方案文件不是属性列表（plist）字典: " + path);
  auto version = scheme->find("Version");
  const std::string* text = version == scheme->end() ? nullptr : version->second.string();
  if (!text || *text != kSchemeVersion) {
    return kept("方案文件不是 2.0 版的双拼方案（旧格式的方案在“编辑方案”中打开再保存一次即成 2.0 版）: " + path);
  }
  setInputPlanMap(std::move(*scheme));
  return read;
}

void ConfigManager::useLastAppliedScheme() {
  const FileContents contents = readWholeFile(dataFilePath(kLastAppliedScheme));
  if (contents.status != FileContents::Status::Ok || contents.bytes.size() > kMostSchemeBytes) return;
  std::optional<PlistDict> scheme;
  try {
    scheme = parsePlistDict(contents.bytes);
  } catch (const std::exception&) {
    return;
  }
  if (!scheme) return;
  auto version = scheme->find("Version");
  const std::string* text = version == scheme->end() ? nullptr : version->second.string();
  if (!text || *text != kSchemeVersion) return;
  std::fprintf(stderr, "input plan: typing with the scheme last applied (%s)\n", kLastAppliedScheme);
  setInputPlanMap(std::move(*scheme));
}

void ConfigManager::readBootButtons(uint64_t load) {
  if (load != loads_.load()) return;
  const std::string name = bootButtonName();
  InsidePath path = pathInside(userDocumentPath(kBootButtonFolder), name, true);
  if (!path) {
    std::fprintf(stderr, "boot-button list \"%s\": %s; the map stays\n", name.c_str(), path.error.c_str());
    return;
  }
  FileContents file = readWholeFile(path.path);
  if (file.status != FileContents::Status::Ok) return;
  std::optional<PlistDict> map = parsePlistDict(file.bytes);
  if (!map) return;
  auto replacement = std::make_shared<const BootButtonMap>(std::move(*map));
  std::lock_guard lock(bootButtonSwapMu_);
  if (load == loads_.load()) shortCutInputDic_.store(std::move(replacement));
}

}  // namespace zanvo
