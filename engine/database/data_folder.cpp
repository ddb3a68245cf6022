#include "engine/database/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "base/mutex.h"

namespace zanvo {
namespace {

Mutex gLookupMutex;
ApplicationSupportLookup gLookup GUARDED_BY(gLookupMutex);  // empty: the environment

std::optional<std::string> absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return std::string(v);
  return std::nullopt;
}

std::optional<std::string> fromEnvironment() {
  if (auto data = absoluteEnv("XDG_DATA_HOME")) return data;
  if (auto home = absoluteEnv("HOME")) return *home + "/.local/share";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return std::string(pw->pw_dir) + "/.local/share";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> applicationSupportDirectory() {
  ApplicationSupportLookup lookup;
  {
    MutexLock lock(gLookupMutex);
    lookup = gLookup;
  }
  return lookup ? lookup() : fromEnvironment();
}

void setApplicationSupportLookup(ApplicationSupportLookup lookup) {
  MutexLock lock(gLookupMutex);
  gLookup = std::move(lookup);
}

std::string zanvoDataFolder() {
  auto base = applicationSupportDirectory();
  if (!base || base->empty()) throw std::runtime_error(kNoApplicationSupportError);
  return *base + "/ZanvoMac3/";
}

}  // namespace zanvo
