#include "engine/utils/resource_locator.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/mutex.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;

Mutex& hostDirMutex() {
  static Mutex mutex;
  return mutex;
}

std::string& hostDir() REQUIRES(hostDirMutex()) {
  static std::string dir;
  return dir;
}

// The real folder of this library (<prefix>/lib/zanvo), looked up once: the
// library does not move while it is loaded.
const fs::path& libraryDir() {
  static const fs::path dir = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryDir), &info) == 0 || !info.dli_fname) return fs::path();
    std::error_code ec;
    const fs::path library = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path() : library.parent_path();
  }();
  return dir;
}

// <prefix>/share, beside <prefix>/lib.
fs::path shareDir() {
  const fs::path& lib = libraryDir();
  if (lib.empty()) return {};
  return lib.parent_path().parent_path() / "share";
}

// <prefix>/share/zanvo, looked up once; the build tree's is a link, and its
// real path is the one shown.
const std::string& installedResourceDir() {
  static const std::string dir = [] {
    const fs::path share = shareDir();
    if (share.empty()) return std::string();
    std::error_code ec;
    const fs::path real = fs::canonical(share / "zanvo", ec);
    return ec ? (share / "zanvo").string() : real.string();
  }();
  return dir;
}

}  // namespace

std::string ResourceLocator::resourceDir() {
  if (const char* env = std::getenv(kEnvVariable); env && *env) return env;
  {
    MutexLock lock(hostDirMutex());
    if (!hostDir().empty()) return hostDir();
  }
  return installedResourceDir();
}

void ResourceLocator::setResourceDir(std::string dir) {
  MutexLock lock(hostDirMutex());
  hostDir() = std::move(dir);
}

bool ResourceLocator::haveResources() { return pathForResource(kMarkerFile, "").has_value(); }

std::string ResourceLocator::programDir() { return libraryDir().string(); }

std::string ResourceLocator::documentDir() {
  const fs::path share = shareDir();
  return share.empty() ? std::string() : (share / "doc/zanvo").string();
}

std::optional<std::string> ResourceLocator::pathForResource(std::string_view name,
                                                            std::string_view type) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      type.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string dir = resourceDir();
  if (dir.empty()) return std::nullopt;
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  fs::path path = fs::path(dir) / file;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path.string();
}

}  // namespace zanvo
