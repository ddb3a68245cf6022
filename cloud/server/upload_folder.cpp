#include "cloud/server/upload_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace zanvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "zanvo-uploads-";
constexpr std::string_view kLoosePrefix = "zanvo-upload-";
constexpr auto kLooseAge = std::chrono::hours(24);

}  // namespace

CloudResult<UploadFolder> UploadFolder::make(const std::string& parent) {
  std::string path = parent + "/" + std::string(kFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(path.data()))
    return CloudError(CloudErrorCode::Internal, "cannot make a folder for uploads in " + parent);
  // Locked under a passing name, then named: a ".lock" is always held.
  const std::string passing = path + "/.lock-new";
  const int lock = ::open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::rename(passing.c_str(), (path + "/.lock").c_str()) != 0) {
    if (lock >= 0) ::close(lock);
    std::error_code ignored;
    fs::remove_all(path, ignored);
    return CloudError(CloudErrorCode::Internal, "cannot lock a folder for uploads in " + parent);
  }
  return UploadFolder(std::move(path), lock);
}

UploadFolder::UploadFolder(UploadFolder&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_) {
  other.path_.clear();
  other.lock_ = -1;
}

UploadFolder::~UploadFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  if (lock_ >= 0) ::close(lock_);
}

int removeStaleUploads(const std::string& parent) {
  int removed = 0;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code statError;
    if (name.rfind(kFolderPrefix, 0) == 0 && it->is_directory(statError) && !it->is_symlink(statError)) {
      const int lock = ::open((it->path() / ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (lock < 0) continue;  // still being made, or not one of ours
      // Held while the folder goes, so that no one else takes it meanwhile.
      if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ignored;
        if (fs::remove_all(it->path(), ignored) > 0) ++removed;
      }
      ::close(lock);
    } else if (name.rfind(kLoosePrefix, 0) == 0 && it->is_regular_file(statError) && !it->is_symlink(statError)) {
      const auto changed = fs::last_write_time(it->path(), statError);
      std::error_code ignored;
      if (!statError && now - changed > kLooseAge && fs::remove(it->path(), ignored)) ++removed;
    }
  }
  return removed;
}

}  // namespace zanvo
