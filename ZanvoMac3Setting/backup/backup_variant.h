// BackupVariant: what sets the two backup controllers apart. The pane of the
// settings window (BackUpControllerView) and the older controller
// (BackupsController) share one core; every difference between them is one
// of these options.
//
// Thread-safety: a plain value.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_VARIANT_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_VARIANT_H_

namespace zanvo::setting {

struct BackupVariant {
  // A backup carries "ClickSound.m4a", and a restore puts it back.
  bool clickSound = true;
  // An upload that fails writes its error to standard output.
  bool logsUploadErrors = true;
  // While a list query runs the list is empty (`loading`); otherwise the
  // old rows stay under a busy indicator.
  bool emptiesListWhileLoading = true;
  // Double-clicking a note edits it.
  bool editsNotes = true;
  // A restored table that imported tells the input method to reopen it.
  bool reloadsAfterImport = true;
  // Without a usable cloud account the controller shows its block and makes
  // no sheet, and its actions do nothing.
  bool needsUsableAccount = false;
  // The message of the delete confirmation.
  const char* deleteMessage = "该操作无法撤销。";

  static BackupVariant pane() { return {}; }
  static BackupVariant twin() {
    BackupVariant v;
    v.clickSound = false;
    v.logsUploadErrors = false;
    v.emptiesListWhileLoading = false;
    v.editsNotes = false;
    v.reloadsAfterImport = false;
    v.needsUsableAccount = true;
    v.deleteMessage = "如果你这么做，那么你就不能够再下载你的这条备份了。";
    return v;
  }
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_VARIANT_H_
