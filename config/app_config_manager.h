// AppConfigManager: what the ConfigManager of both programs shares: the
// configuration files live in the data folder (PlatformPaths::dataFolder),
// and documents in the document folder:
//   the DocumentPath setting when an item exists there, else the user's
//   documents folder, followed by "/赞沃输入法/".
//
// Names joined to either folder must be plain relative names (see
// isPlainRelativeName in platform/safe_path.h), or "" for the folder itself;
// a name from an import or the cloud goes through pathInside there first.
//
// Thread-safety: as BaseConfigManager.
#ifndef ZANVO_CONFIG_APP_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_APP_CONFIG_MANAGER_H_

#include <string>
#include <string_view>

#include "config/base_config_manager.h"
#include "platform/platform_paths.h"
#include "platform/safe_path.h"

namespace zanvo {

inline constexpr std::string_view kDocumentFolderName = "赞沃输入法";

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
