// PlatformPaths: the user's folders that the programs share, looked up the
// XDG way. Tests build one with their own folders instead.
//
//   dataHome      $XDG_DATA_HOME, else $HOME/.local/share (stands for the
//                 user's Application Support folder)
//   documentsDir  $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
//                 $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else
//                 $HOME/Documents
//
// Values that are not absolute paths are ignored, as the XDG rules ask.
#ifndef ZANVO_PLATFORM_PLATFORM_PATHS_H_
#define ZANVO_PLATFORM_PLATFORM_PATHS_H_

#include <functional>
#include <optional>
#include <string>

namespace zanvo {

struct PlatformPaths {
  std::string dataHome;
  std::string documentsDir;

  // dataHome + "/ZanvoMac3/": the data folder both programs share.
  std::string dataFolder() const;

  // Reads the environment variable of the given name.
  using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

  static PlatformPaths fromEnvironment();
  static PlatformPaths fromEnvironment(const EnvLookup& env);
};

// The user's home: $HOME when absolute, else the password database's entry,
// else "/".
std::string userHomeFolder();

// A folder as the user knows it: below the home "~/…", else as it is. For
// messages: a user reads "~/Documents/赞沃输入法/KeyMaps", not the machine's
// whole path. A trailing "/" is dropped.
std::string folderAsShown(const std::string& folder);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_PLATFORM_PATHS_H_
