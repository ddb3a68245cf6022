// BackupsController: the older backup controller. It has no page of its own
// in this program; it is the same core as the pane (BackupModel) with the
// twin's options (BackupVariant::twin):
//   - it needs a usable cloud account: without one, viewDidLoad shows its
//     block and makes no sheet, and its actions do nothing;
//   - viewDidAppear lists the backups (with an account);
//   - while a query runs its busy indicator turns and the old rows stay;
//   - its backups carry no click sound and its restores leave
//     "ClickSound.m4a" alone; upload errors are not written anywhere;
//   - its delete confirmation says "如果你这么做，那么你就不能够再下载你的这条备份了。";
//   - notes cannot be edited;
//   - a restored table that imported sends nothing.
// Like the pane, it loads the configuration again at the end of a restore,
// so that lists it read before the restore cannot be saved over it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUPS_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUPS_CONTROLLER_H_

#include "ZanvoMac3Setting/backup/backup_model.h"

namespace zanvo::setting {

class BackupsController {
 public:
  BackupsController(BackupServices services, SheetRef::Resolve sheet)
      : model_(std::move(services), BackupVariant::twin(), std::move(sheet)) {}

  void viewDidLoad() { blockShown_ = !model_.accountUsable(); }
  void viewDidAppear() {
    if (model_.accountUsable()) model_.listBackups();
  }

  bool blockShown() const { return blockShown_; }
  // The busy indicator turns while a query runs.
  bool indicatorAnimating() const { return model_.loading(); }
  BackupModel& model() { return model_; }

 private:
  BackupModel model_;
  bool blockShown_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUPS_CONTROLLER_H_
