#include "ZanvoMac3Setting/cloudui/cloud_access.h"

#include "cloud/cloud_paths.h"

namespace zanvo::setting {

CloudAccess::CloudAccess() : opener_([] { return CloudContainer::open(CloudPaths::fromEnvironment()); }) {}

CloudContainer& CloudAccess::container() {
  if (!container_) container_ = opener_();
  return *container_;
}

}  // namespace zanvo::setting
