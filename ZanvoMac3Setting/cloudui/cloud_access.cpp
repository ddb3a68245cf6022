#include "ZanvoMac3Setting/cloudui/cloud_access.h"

#include "ZanvoMac3Setting/shell/setting_context.h"
#include "cloud/cloud_paths.h"

namespace zanvo::setting {

CloudAccess::CloudAccess() : opener_([] { return CloudContainer::open(CloudPaths::fromEnvironment()); }) {}

CloudContainer& CloudAccess::container() {
  if (!container_) container_ = opener_();
  return *container_;
}

CloudContainer& cloudContainerOf(SettingContext& context) {
  static CloudAccess fromEnvironment;
  return (context.cloud ? *context.cloud : fromEnvironment).container();
}

}  // namespace zanvo::setting
