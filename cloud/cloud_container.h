// CloudContainer: one user's cloud: the private database (backups) and the
// public one (the exchange of shared tables), the user's record name and
// the moderators.
//
// open() decides where the cloud lives. With an account file
// ($XDG_CONFIG_HOME/ZanvoMac3/cloud-account.json, see account_file.h) it is
// the zanvo-cloudd server the file names; without one it is the embedded
// store in $XDG_DATA_HOME/ZanvoMac3/cloud/, so backups stay on this
// computer. An account file that cannot be used (others may read it, it is
// malformed) makes the container unusable rather than falling back: its
// databases then fail every operation with problem().
//
// Thread-safety: every member may be called from any thread; callbacks run
// on the databases' threads. Destroy the container after its callbacks, not
// in one.
#ifndef ZANVO_CLOUD_CLOUD_CONTAINER_H_
#define ZANVO_CLOUD_CLOUD_CONTAINER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/account_file.h"
#include "cloud/cloud_database.h"
#include "cloud/cloud_paths.h"
#include "cloud/cloud_rules.h"

namespace zanvo {

class CloudContainer {
 public:
  static std::unique_ptr<CloudContainer> open(const CloudPaths& paths);
  // The embedded store in `folder`, for its own user or `userRecordName`.
  static std::unique_ptr<CloudContainer> openLocal(const std::string& folder, const CloudRules& rules = {},
                                                   const std::string& userRecordName = "");
  // The server of `account`, with downloaded assets in `cacheFolder`.
  static std::unique_ptr<CloudContainer> openRemote(const CloudAccount& account, const std::string& cacheFolder);

  ~CloudContainer();

  CloudDatabase& privateDatabase();
  CloudDatabase& publicDatabase();

  // False when the account cannot be used; problem() says why.
  bool isUsable() const;
  const std::optional<CloudError>& problem() const;
  // True for the embedded store.
  bool isLocal() const;
  // The embedded store's folder ("" for a server).
  const std::string& localFolder() const;
  // True when the container is unusable because the embedded store's
  // database is damaged: setAsideDamagedStore (local_store.h) on
  // localFolder() then lets a fresh container start over.
  bool storeDamaged() const;

  // The user's record name and the moderators (the embedded store answers
  // from its own settings, the server from its).
  void fetchAccountInfo(std::function<void(CloudResult<CloudAccountInfo>)> done);

 private:
  struct Impl;
  explicit CloudContainer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_CONTAINER_H_
