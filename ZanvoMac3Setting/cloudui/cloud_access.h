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
#include <string>
#include <vector>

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

  // A cloud that could not be used when it was opened (a full disk, an
  // account file being fixed) is opened again, so that freeing space or
  // mending the file needs no restart. The cloud panes call it when they
  // are made. A damaged store stays as it is: startFreshStore is its way on.
  void retryIfUnusable();

  // When the embedded store is damaged (container().storeDamaged()): sets
  // its files aside (setAsideDamagedStore) and opens the container again on
  // a fresh store. The old container lives on for the panes and operations
  // that still hold it. Answers the name the damaged file was given.
  CloudResult<std::string> startFreshStore();

 private:
  Opener opener_;
  std::unique_ptr<CloudContainer> container_;
  std::vector<std::unique_ptr<CloudContainer>> retired_;
};

// The context's cloud, else (a context made without one) the environment's,
// opened once for the process.
CloudAccess& cloudAccessOf(SettingContext& context);
CloudContainer& cloudContainerOf(SettingContext& context);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_ACCESS_H_
