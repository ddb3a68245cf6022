// CloudAccess: the settings program's one cloud (a CloudContainer), opened
// the first time a pane asks for it and kept for the program's life, so that
// operations outlive the panes that started them.
//
// Thread-safety: container() on the main thread; the container itself is
// safe on any thread.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_ACCESS_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_ACCESS_H_

#include <functional>
#include <memory>

#include "cloud/cloud_container.h"

namespace zanvo::setting {

struct SettingContext;

class CloudAccess {
 public:
  using Opener = std::function<std::unique_ptr<CloudContainer>()>;

  // The user's cloud as the environment says (CloudContainer::open).
  CloudAccess();
  explicit CloudAccess(Opener opener) : opener_(std::move(opener)) {}

  CloudContainer& container();

 private:
  Opener opener_;
  std::unique_ptr<CloudContainer> container_;
};

// The context's cloud, else (a context made without one) the environment's,
// opened once for the process.
CloudContainer& cloudContainerOf(SettingContext& context);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_ACCESS_H_
