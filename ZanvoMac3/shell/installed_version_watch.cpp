#include "ZanvoMac3/shell/installed_version_watch.h"

#include <atomic>
#include <utility>

#include "engine/utils/executor.h"
#include "engine/utils/plist_tool.h"

namespace zanvo::shell {

// What a check on another thread may still reach after the watch is gone.
struct InstalledVersionWatch::Shared {
  std::function<void()> changed;  // main thread only
  std::atomic<bool> alive{true};
  std::atomic<bool> noticed{false};
};

InstalledVersionWatch::InstalledVersionWatch(std::string infoFile, Executor& checks, std::function<void()> changed)
    : infoFile_(std::move(infoFile)), checks_(checks), running_(readVersion(infoFile_)),
      shared_(std::make_shared<Shared>()) {
  shared_->changed = std::move(changed);
}

InstalledVersionWatch::~InstalledVersionWatch() {
  shared_->alive = false;
  timer_.invalidate();
}

std::optional<std::string> InstalledVersionWatch::readVersion(const std::string& infoFile) {
  return readInfoText(infoFile, kVersionKey);
}

std::optional<std::string> InstalledVersionWatch::readInfoText(const std::string& infoFile, const std::string& key) {
  const PlistDict info = getPlistTool()->readPlistDict(infoFile);
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  const std::string* version = it->second.string();
  if (!version) return std::nullopt;
  return *version;
}

void InstalledVersionWatch::start() {
  timer_ = mainQueue().repeat(kInterval, [this] { submitCheck(); });
}

void InstalledVersionWatch::stop() { timer_.invalidate(); }

void InstalledVersionWatch::submitCheck() {
  if (!running_ || shared_->noticed) return;
  checks_.execute([this, shared = shared_, file = infoFile_, running = *running_] {
    const std::optional<std::string> installed = readVersion(file);
    if (!installed || *installed == running) return;
    if (shared->noticed.exchange(true)) return;
    mainQueue().postAfter(kNoticeDelay, [this, shared] {
      // alive is cleared on the main thread, where this job runs.
      if (!shared->alive) return;
      timer_.invalidate();
      if (shared->changed) shared->changed();
    });
  });
}

}  // namespace zanvo::shell
