/*
 * Works out the user's home, data and documents folders from the environment, with fallbacks. The
 * lookups take the environment as a function, so the same code serves the real process and a
 * made-up set of variables. homeFolder comes first, since the default folders and the "$HOME" in
 * user-dirs.dirs are built on it.
 */
#include "platform/platform_paths.h"

#include <cstdlib>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

namespace zanvo {

namespace {

std::optional<std::string> absoluteValue(const PlatformPaths::EnvLookup& env, const std::string& name) {
  auto value = env(name);
  // An empty or relative value counts as unset, which sends the caller to its fallback.
  if (value && !value->empty() && value->front() == '/') return value;
  return std::nullopt;
}

std::string homeFolder(const PlatformPaths::EnvLookup& env) {
  if (auto home = absoluteValue(env, "HOME")) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/..."
// or an absolute path in double quotes.
std::optional<std::string> userDirsDocuments(const std::string& configHome, const std::string& home) {
  // A file that cannot be opened makes the first getline fail, so the result is none.
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    // Matches only at the start of the line, so a commented-out entry is passed over.
    if (line.rfind(prefix, 0) != 0) continue;
    auto end = line.find('"', prefix.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(prefix.size(), end - prefix.size());
    // 5 is the length of "$HOME": with home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return std::nullopt;
}

}  // namespace

std::string userHomeFolder() {
  return homeFolder([](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

std::string folderAsShown(const std::string& folder) {
  std::string shown = folder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  std::string home = userHomeFolder();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // With "/" as home every absolute path would lie below it, so nothing is shortened.
  if (home == "/" || home.empty()) return shown;
  if (shown == home) return "~";
  // The added "/" keeps a sibling apart: for home "/home/u", "/home/u2" stays whole while
  // "/home/u/x" becomes "~/x".
  if (shown.starts_with(home + "/")) return "~" + shown.substr(home.size());
  return shown;
}

std::string PlatformPaths::dataFolder() const { return dataHome + "/ZanvoMac3/"; }

PlatformPaths PlatformPaths::fromEnvironment() {
  return fromEnvironment([](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

PlatformPaths PlatformPaths::fromEnvironment(const EnvLookup& env) {
  const std::string home = homeFolder(env);
  PlatformPaths paths;
  paths.dataHome = absoluteValue(env, "XDG_DATA_HOME").value_or(home + "/.local/share");
  // An absolute variable wins outright; user-dirs.dirs is read only without one.
  if (auto docs = absoluteValue(env, "XDG_DOCUMENTS_DIR")) {
    paths.documentsDir = *docs;
  } else {
    const std::string configHome = absoluteValue(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
    paths.documentsDir = userDirsDocuments(configHome, home).value_or(home + "/Documents");
  }
  return paths;
}

}  // namespace zanvo
