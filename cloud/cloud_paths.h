// Where the cloud store keeps its files, looked up the XDG way (a value
// that is not an absolute path is ignored):
//   dataHome    $XDG_DATA_HOME, else $HOME/.local/share
//   configHome  $XDG_CONFIG_HOME, else $HOME/.config
//   cacheHome   $XDG_CACHE_HOME, else $HOME/.cache
//
// Thread-safety: plain values.
#ifndef ZANVO_CLOUD_CLOUD_PATHS_H_
#define ZANVO_CLOUD_CLOUD_PATHS_H_

#include <functional>
#include <optional>
#include <string>

namespace zanvo {

struct CloudPaths {
  std::string dataHome;
  std::string configHome;
  std::string cacheHome;

  // dataHome + "/ZanvoMac3/cloud": the embedded store.
  std::string localStoreFolder() const;
  // configHome + "/ZanvoMac3/cloud-account.json": the server account.
  std::string accountFile() const;
  // cacheHome + "/ZanvoMac3/cloud-assets": assets downloaded from the server.
  std::string assetCacheFolder() const;

  using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
  static CloudPaths fromEnvironment();
  static CloudPaths fromEnvironment(const EnvLookup& env);
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_PATHS_H_
