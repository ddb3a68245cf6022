// AppConfigManager: what the ConfigManager of both programs shares: the
// configuration files live in the data folder (PlatformPaths::dataFolder),
// and documents in the document folder:
//   the DocumentPath setting when an item exists there, else the user's
//   documents folder, followed by "/赞沃输入法/".
//
// Names joined to either folder must be plain relative names (see
// isPlainRelativeName): they may come from imports or from the cloud.
//
// Thread-safety: as BaseConfigManager.
#ifndef ZANVO_CONFIG_APP_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_APP_CONFIG_MANAGER_H_

#include <string>
#include <string_view>

#include "config/base_config_manager.h"
#include "platform/platform_paths.h"

namespace zanvo {

inline constexpr std::string_view kDocumentFolderName = "赞沃输入法";

// True when `name` stays inside the folder it is joined to: not absolute, no
// ".." component, no NUL. The empty name is plain (the folder itself).
bool isPlainRelativeName(std::string_view name);

// True when `name` names one item inside the folder it is joined to: not
// empty, no "/", not "." or "..", no NUL. Setting values that become file
// names (the input plan, the boot-button list) must pass it.
bool isPlainFileName(std::string_view name);

class AppConfigManager : public BaseConfigManager {
 public:
  explicit AppConfigManager(PlatformPaths paths);

  const PlatformPaths& paths() const { return paths_; }

  // The data folder + name. Creates nothing. Throws std::invalid_argument
  // for a name that is not plain.
  std::string dataFilePath(const std::string& name) const override;

  // The document folder + name (which may hold subfolders, "KeyMaps/x.plist").
  // A DocumentPath setting whose item is gone is cleared and saved first, so
  // the user's documents folder serves from then on. Creates nothing. Throws
  // std::invalid_argument for a name that is not plain, before changing
  // anything.
  std::string userDocumentPath(const std::string& name);

  // The document folder itself, ending in "/". Changes no setting.
  std::string documentFolder() const;

 private:
  PlatformPaths paths_;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_APP_CONFIG_MANAGER_H_
