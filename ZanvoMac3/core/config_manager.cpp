#include "ZanvoMac3/core/config_manager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/app_config_manager.h"
#include "platform/safe_path.h"
#include "engine/utils/executor.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"
#include "platform/file_io.h"
#include "platform/imhost/main_queue.h"
#include "platform/platform_paths.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo {
namespace {

constexpr const char* kSchemeFolder = "KeyMaps/";
constexpr const char* kBootButtonFolder = "BootButtons/";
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
  static const std::shared_ptr<ConfigManager> instance = [] {
    std::shared_ptr<ConfigManager> config =
        create(PlatformPaths::fromEnvironment(), delayedOnPool(mainQueue(), generalPool()));
    // A seam for the typing tests that hold the folder's turn: a limit longer
    // than they wait, so that the held turn decides, not the clock.
    if (const char* limit = std::getenv("ZANVO_SAVE_TURN_LIMIT_MS"); limit && std::atoll(limit) > 0)
      config->setSaveTurnLimit(std::chrono::milliseconds(std::atoll(limit)));
    return config;
  }();
  return instance;
}

ConfigManager::RunLater ConfigManager::delayedOnPool(MainQueue& queue, Executor& pool) {
  return [&queue, &pool](std::chrono::milliseconds delay, std::function<void()> job) {
    queue.postAfter(delay, [&pool, job = std::move(job)] { pool.execute(job); });
  };
}

ConfigManager::~ConfigManager() {
  {
    MutexLock lock(saveMu_);
    stopSaver_ = true;
  }
  saveCv_.notifyAll();
  if (saver_.joinable()) saver_.join();
}

void ConfigManager::saveConfigSoon() {
  {
    MutexLock lock(saveMu_);
    ++savesAsked_;
    if (!saver_.joinable()) saver_ = std::thread([this] { runSaves(); });
  }
  saveCv_.notifyAll();
}

void ConfigManager::runSaves() {
  MutexLock lock(saveMu_);
  for (;;) {
    while (!stopSaver_ && savesEnded_ >= savesAsked_) saveCv_.wait(saveMu_);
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
    saveCv_.notifyAll();
  }
}

void ConfigManager::waitForSaves() {
  MutexLock lock(saveMu_);
  const uint64_t asked = savesAsked_;
  while (savesEnded_ < asked) saveCv_.wait(saveMu_);
}

void ConfigManager::loadConfig() {
  waitForSaves();
  InputMethodConfigManager::loadConfig();
}

void ConfigManager::setSaveAnnouncer(std::function<void()> announce) {
  MutexLock lock(announceMu_);
  announcer_ = std::move(announce);
}

void ConfigManager::configDidSave() {
  PlistDict now = configData();
  std::function<void()> announce;
  {
    MutexLock lock(announceMu_);
    if (now == announced_) return;
    announced_ = std::move(now);
    announce = announcer_;
  }
  if (announce) announce();
}

void ConfigManager::migrateStartingMode() {
  {
    // What the load read: its own migration's save says only a change.
    MutexLock lock(announceMu_);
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
    read.error = std::move(why);
    // With none in force yet (a start), the copy the settings program made
    // when it last applied a scheme stands in, else the built-in one:
    // better another scheme than double pinyin typing letters.
    const std::string typing = inputPlanMap().empty() ? useFallbackScheme() : "the scheme stays";
    sayOnce("input plan \"" + read.plan + "\": " + read.error + "; " + typing);
    return read;
  };
  // The name itself first: "." + ".plist" would pass as a file name.
  InsidePath file = pathInside(documentFolder() + kSchemeFolder, plan, true);
  if (file) file = pathInside(documentFolder() + kSchemeFolder, plan + ".plist", true);
  if (!file) return kept("方案名称不可用（" + file.error + "）");
  const std::string path = tables::schemeFileOrShipped(file.path, plan);
  // The settings program's check, so that a file it refuses is not typed
  // with either.
  std::string problem;
  std::optional<PlistDict> scheme = tables::readUsableSchemeFile(path, &problem);
  if (!scheme) return kept(problem);
  setInputPlanMap(std::move(*scheme));
  MutexLock lock(saidMu_);
  said_.clear();  // a later fault of the file is news again
  return read;
}

std::string ConfigManager::useFallbackScheme() {
  const std::string lastApplied = dataFilePath(kLastAppliedScheme);
  if (auto scheme = tables::readUsableSchemeFile(lastApplied)) {
    setInputPlanMap(std::move(*scheme));
    return std::string("typing with the scheme last applied (") + kLastAppliedScheme + ")";
  }
  if (auto shipped = ResourceLocator::pathForResource(tables::kBuiltInScheme, "plist")) {
    if (auto scheme = tables::readUsableSchemeFile(*shipped)) {
      setInputPlanMap(std::move(*scheme));
      return std::string("typing with the built-in scheme ") + tables::kBuiltInScheme;
    }
  }
  return "no scheme to type with";
}

void ConfigManager::sayOnce(const std::string& line) {
  {
    MutexLock lock(saidMu_);
    if (line == said_) return;
    said_ = line;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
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
  MutexLock lock(bootButtonSwapMu_);
  if (load == loads_.load()) shortCutInputDic_.store(std::move(replacement));
}

}  // namespace zanvo
