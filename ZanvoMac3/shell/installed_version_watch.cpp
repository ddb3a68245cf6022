#include "ZanvoMac3/shell/installed_version_watch.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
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

bool InstalledVersionWatch::FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

InstalledVersionWatch::InstalledVersionWatch(std::string infoFile, std::vector<std::string> programFiles,
                                             Executor& checks, std::function<void()> changed)
    : infoFile_(std::move(infoFile)), checks_(checks), running_(readVersion(infoFile_)),
      shared_(std::make_shared<Shared>()) {
  shared_->changed = std::move(changed);
  for (std::string& path : programFiles) {
    if (const std::optional<FileIdentity> identity = identityOf(path)) {
      programFiles_.push_back({std::move(path), *identity});
    }
  }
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

std::optional<InstalledVersionWatch::FileIdentity> InstalledVersionWatch::identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<int64_t>(st.st_size), st.st_mtim};
}

std::vector<std::string> InstalledVersionWatch::runningProgramFiles() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  struct Found {
    std::filesystem::path folder;
    std::vector<std::string> files;
  } found{program.parent_path(), {program.string()}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& f = *static_cast<Found*>(data);
        if (info->dlpi_name && *info->dlpi_name == '/' &&
            std::filesystem::path(info->dlpi_name).parent_path() == f.folder) {
          f.files.emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &found);
  return found.files;
}

void InstalledVersionWatch::start() {
  timer_ = mainQueue().repeat(kInterval, [this] { submitCheck(); });
}

void InstalledVersionWatch::stop() { timer_.invalidate(); }

void InstalledVersionWatch::submitCheck() {
  if ((!running_ && programFiles_.empty()) || shared_->noticed) return;
  checks_.execute([this, shared = shared_, file = infoFile_, running = running_, programFiles = programFiles_] {
    const std::optional<std::string> installed = running ? readVersion(file) : std::nullopt;
    bool other = installed && *installed != *running;
    for (const ProgramFile& program : programFiles) {
      const std::optional<FileIdentity> now = identityOf(program.path);
      if (now && !(*now == program.identity)) other = true;
    }
    if (!other) return;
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
