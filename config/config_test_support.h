// Fixtures shared by the configuration tests: a scratch home with a data
// folder and a documents folder, and a settings object whose save hook counts.
#ifndef ZANVO_CONFIG_CONFIG_TEST_SUPPORT_H_
#define ZANVO_CONFIG_CONFIG_TEST_SUPPORT_H_

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "config/app_config_manager.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {

// Readable values in test failures. Both integer widths print alike, since a
// file read back holds 64-bit integers where the settings hold 32-bit ones.
inline std::string describe(const PlistValue& v) {
  if (auto b = v.boolean()) return *b ? "true" : "false";
  if (auto i = v.integer()) return std::to_string(*i);
  if (auto r = v.real()) return std::to_string(*r);
  if (const std::string* s = v.string()) return "\"" + *s + "\"";
  if (const PlistDict* d = v.dict()) {
    std::string out = "{";
    for (const auto& [k, item] : *d) out += k + ": " + describe(item) + ", ";
    return out + "}";
  }
  return "<other>";
}
inline void PrintTo(const PlistValue& v, std::ostream* os) { *os << describe(v); }

}  // namespace zanvo

namespace zanvo::testing {

class ScratchHome {
 public:
  ScratchHome() {
    paths.dataHome = dir.file("data");
    paths.documentsDir = dir.file("Documents");
    std::filesystem::create_directories(paths.dataFolder());
  }

  std::string dataFile(const std::string& name) const { return paths.dataFolder() + name; }
  PlistDict readDict(const std::string& name) const { return getPlistTool()->readPlistDict(dataFile(name)); }
  void writeDict(const std::string& name, const PlistDict& dict) const {
    getPlistTool()->writePlist(dataFile(name), PlistValue(dict));
  }
  // The inode of the data folder's file `name` (a save puts a new file in
  // place), 0 when it is missing.
  ino_t inode(const std::string& name) const {
    struct stat st {};
    return ::stat(dataFile(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Names in the data folder, sorted.
  std::vector<std::string> dataFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(paths.dataFolder())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir;
  PlatformPaths paths;
};

class CountingConfig : public AppConfigManager {
 public:
  using AppConfigManager::AppConfigManager;
  void configDidSave() override { ++saves; }
  int saves = 0;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CONFIG_CONFIG_TEST_SUPPORT_H_
