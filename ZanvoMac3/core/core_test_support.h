// Fixtures of the input method's core tests: a scratch home whose data
// folder the engine uses too, and a RunLater that keeps its jobs until the
// test runs them.
#ifndef ZANVO_ZANVOMAC3_CORE_CORE_TEST_SUPPORT_H_
#define ZANVO_ZANVOMAC3_CORE_CORE_TEST_SUPPORT_H_

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "ZanvoMac3/core/config_manager.h"
#include "config/config_test_support.h"
#include "engine/database/data_folder.h"
#include "engine/database/ze_database.h"
#include "engine/zanvo_engine.h"

namespace zanvo::testing {

class ManualLater {
 public:
  ConfigManager::RunLater runLater() {
    return [this](std::chrono::milliseconds delay, std::function<void()> job) {
      std::lock_guard lock(mu_);
      jobs_.emplace_back(delay, std::move(job));
    };
  }
  size_t pending() {
    std::lock_guard lock(mu_);
    return jobs_.size();
  }
  std::chrono::milliseconds nextDelay() {
    std::lock_guard lock(mu_);
    return jobs_.front().first;
  }
  // Runs the oldest job on the calling thread.
  void runNext() {
    std::function<void()> job;
    {
      std::lock_guard lock(mu_);
      job = std::move(jobs_.front().second);
      jobs_.pop_front();
    }
    job();
  }
  void runAll() {
    while (pending() > 0) runNext();
  }

 private:
  std::mutex mu_;
  std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> jobs_;
};

// A scratch home for the settings and the engine's databases. Leaves the
// engine's shared state (links, decoder pool) as a fresh process has it.
class CoreHome : public ScratchHome {
 public:
  CoreHome() {
    setApplicationSupportLookup([base = paths.dataHome]() -> std::optional<std::string> { return base; });
  }
  ~CoreHome() {
    ZEDatabase::shared().closeDatabase();
    ZEDatabase::shared().cleanCache();
    ZanvoEngine::reset();
    setApplicationSupportLookup({});
  }

  std::shared_ptr<ConfigManager> makeConfig() { return ConfigManager::create(paths, later.runLater()); }
  std::string documentFile(const std::string& name) const {
    return paths.documentsDir + "/" + std::string(kDocumentFolderName) + "/" + name;
  }
  void writeDocumentPlist(const std::string& name, const PlistValue& value) const {
    std::filesystem::create_directories(std::filesystem::path(documentFile(name)).parent_path());
    getPlistTool()->writePlist(documentFile(name), value);
  }

  ManualLater later;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_CORE_CORE_TEST_SUPPORT_H_
