#include "ZanvoMac3Setting/cloudui/cloud_access.h"

#include <chrono>

#include "ZanvoMac3Setting/shell/setting_context.h"
#include "cloud/cloud_paths.h"
#include "cloud/local_store.h"

namespace zanvo::setting {

CloudAccess::CloudAccess() : opener_([] { return CloudContainer::open(CloudPaths::fromEnvironment()); }) {}

CloudContainer& CloudAccess::container() {
  if (!container_) container_ = opener_();
  return *container_;
}

void CloudAccess::retryIfUnusable() {
  if (!container_ || container_->isUsable() || container_->storeDamaged()) return;
  // Operations and panes that hold the old container keep it.
  retired_.push_back(std::move(container_));
  container_ = opener_();
}

CloudResult<std::string> CloudAccess::startFreshStore() {
  CloudContainer& damaged = container();
  if (!damaged.storeDamaged()) return CloudError(CloudErrorCode::InvalidArguments, "the store is not damaged");
  auto kept = setAsideDamagedStore(damaged.localFolder(), std::chrono::system_clock::now());
  if (!kept) return kept;
  retired_.push_back(std::move(container_));
  container_ = opener_();
  return kept;
}

CloudAccess& cloudAccessOf(SettingContext& context) {
  static CloudAccess fromEnvironment;
  return context.cloud ? *context.cloud : fromEnvironment;
}

CloudContainer& cloudContainerOf(SettingContext& context) { return cloudAccessOf(context).container(); }

}  // namespace zanvo::setting
