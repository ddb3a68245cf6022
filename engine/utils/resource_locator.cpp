#include "engine/utils/resource_locator.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace zanvo {
namespace {

namespace fs = std::filesystem;

std::mutex& hostDirMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& hostDir() {
  static std::string dir;
  return dir;
}

// "resources" beside the running program, when it exists; the program does
// not move while it runs, so this is looked up once.
const std::string& installedDir() {
  static const std::string dir = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    fs::path candidate = exe.parent_path() / "resources";
    return fs::is_directory(candidate, ec) ? candidate.string() : std::string();
  }();
  return dir;
}

}  // namespace

std::string ResourceLocator::resourceDir() {
  if (const char* env = std::getenv(kEnvVariable); env && *env) return env;
  {
    std::lock_guard<std::mutex> lock(hostDirMutex());
    if (!hostDir().empty()) return hostDir();
  }
  if (!installedDir().empty()) return installedDir();
  return ZANVO_DEFAULT_RESOURCE_DIR;
}

void ResourceLocator::setResourceDir(std::string dir) {
  std::lock_guard<std::mutex> lock(hostDirMutex());
  hostDir() = std::move(dir);
}

std::optional<std::string> ResourceLocator::pathForResource(std::string_view name,
                                                            std::string_view type) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      type.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  fs::path path = fs::path(resourceDir()) / file;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path.string();
}

}  // namespace zanvo
