/*
 * Builds the paths of the cloud store from an environment lookup: each base folder comes from its
 * own variable or else is put under the home folder, and the path methods append fixed names to
 * it.
 */
#include "cloud/cloud_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace zanvo {

namespace {

std::optional<std::string> absoluteValue(const CloudPaths::EnvLookup& env, const std::string& name) {
  auto value = env(name);
  // front() is undefined on an empty string, so the empty test has to come first.
  if (value && !value->empty() && value->front() == '/') return value;
  return std::nullopt;
}

}  // namespace

std::string CloudPaths::localStoreFolder() const { return dataHome + "/ZanvoMac3/cloud"; }
std::string CloudPaths::accountFile() const { return configHome + "/ZanvoMac3/cloud-account.json"; }
std::string CloudPaths::assetCacheFolder() const { return cacheHome + "/ZanvoMac3/cloud-assets"; }

CloudPaths CloudPaths::fromEnvironment() {
  return fromEnvironment([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

CloudPaths CloudPaths::fromEnvironment(const EnvLookup& env) {
  std::string home;
  // An unset, empty or relative HOME falls back to the user database, and to "/" when that gives
  // no folder.
  if (auto value = absoluteValue(env, "HOME"))
    home = *value;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
    home = pw->pw_dir;
  else
    home = "/";
  CloudPaths paths;
  // With HOME=/home/u and XDG_DATA_HOME=data, the relative value is dropped and dataHome becomes
  // /home/u/.local/share.
  paths.dataHome = absoluteValue(env, "XDG_DATA_HOME").value_or(home + "/.local/share");
  paths.configHome = absoluteValue(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
  paths.cacheHome = absoluteValue(env, "XDG_CACHE_HOME").value_or(home + "/.cache");
  return paths;
}

}  // namespace zanvo
