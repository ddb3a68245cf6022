// The private backup record and collectBackupRecord, which builds one from
// the files of the data and document folders.
//
// One backup is one record of type "Backups" in the private cloud database,
// named by a new random UUID, never changed afterwards but for its Comment.
// Its creation date is the backup's date. Fields (an absent field means that
// nothing of that kind was backed up):
//
//   Comment             text   the user's note, as typed ("" included)
//   Config              asset  data folder "config.plist"
//   AssistCodeTable     asset  document folder "AssistCodes/" + AssistPlanName + ".txt"
//   BootButton          asset  document folder "BootButtons/" + BootButtonName
//   CodeTable           asset  document folder CodeTableName + ".txt"
//   CustomCodeTable     asset  data folder "custom.db"
//   DeviceType          text   "Linux", the kind of machine that made it
//   SPPlan              asset  document folder "KeyMaps/" + InputPlanName + ".plist"
//   SilenceDict         asset  data folder "silence.plist"
//   PunctuationMapping  asset  data folder "PunctuationMapping.plist"
//   ClickSound          asset  data folder "ClickSound.m4a", byte for byte
//                              whatever its format (the pane only)
//
// The names come from "config.plist" as it is on disk, not from the settings
// object: AssistPlanName and CodeTableName attach their table unless they
// hold the marker of no table ("不使用辅码", "不使用主码表"); BootButtonName defaults to
// "BootButtons.plist" and attaches only a file that exists; SPPlan needs
// DisableDatabase stored as false. Without a readable "config.plist" the
// record has no field at all. A name that is not a plain relative name is
// never read.
//
// The record's assets are snapshots, taken into a folder of the caller's:
// custom.db through SQLite's online backup (the input method may be writing
// it), the other files copied. The upload sends the snapshots, so the files
// may change meanwhile; the folder must stay until the upload has ended. A
// snapshot that could not be taken (a full disk, a file that cannot be read)
// is reported, the first one only, so that no upload is started for it.
//
// A scheme file the input method could not type with (tables::
// schemeFileProblem), a table text or a scheme the settings name that is
// not there (a scheme that is shipped needs none), a table text that cannot
// be read (no permission, a folder, a read error) are left out of the
// record, and `leftOut` says which and why, in the user's words: a backup
// restores only what can be used, and the rest is backed up all the same.
//
// Thread-safety: stateless; any thread (it only reads files).
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RECORD_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RECORD_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/backup/backup_variant.h"
#include "cloud/cloud_record.h"

namespace zanvo::setting {

namespace backup_fields {
inline constexpr const char* kRecordType = "Backups";
inline constexpr const char* kComment = "Comment";
inline constexpr const char* kConfig = "Config";
inline constexpr const char* kAssistCodeTable = "AssistCodeTable";
inline constexpr const char* kBootButton = "BootButton";
inline constexpr const char* kCodeTable = "CodeTable";
inline constexpr const char* kCustomCodeTable = "CustomCodeTable";
inline constexpr const char* kDeviceType = "DeviceType";
inline constexpr const char* kSPPlan = "SPPlan";
inline constexpr const char* kSilenceDict = "SilenceDict";
inline constexpr const char* kPunctuationMapping = "PunctuationMapping";
inline constexpr const char* kClickSound = "ClickSound";
}  // namespace backup_fields

inline constexpr const char* kThisDeviceType = "Linux";
inline constexpr const char* kNoAssistTable = "不使用辅码";
inline constexpr const char* kNoMainTable = "不使用主码表";
inline constexpr const char* kDefaultBootButtons = "BootButtons.plist";

// Files of the data folder that a backup carries.
namespace backup_files {
inline constexpr const char* kConfig = "config.plist";
inline constexpr const char* kCustomDatabase = "custom.db";
inline constexpr const char* kSilence = "silence.plist";
inline constexpr const char* kPunctuation = "PunctuationMapping.plist";
inline constexpr const char* kClickSound = "ClickSound.m4a";
inline constexpr const char* kActiveScheme = "spScheme.plist";
}  // namespace backup_files

// The two folders, each ending in "/".
struct BackupFolders {
  std::string dataFolder;
  std::string documentFolder;
};

// A file whose snapshot could not be taken, and the errno that said why.
struct SnapshotFailure {
  std::string file;
  int error = 0;
};

// Why a file could not be read (an errno), in the user's words: "它不存在",
// "没有读取它的权限"...
std::string unreadableReason(int error);

CloudRecord collectBackupRecord(const std::string& comment, const BackupFolders& folders,
                                const BackupVariant& variant, const std::string& snapshotFolder,
                                std::optional<SnapshotFailure>* failure = nullptr,
                                std::vector<std::string>* leftOut = nullptr);

// A private folder of its own below the temporary folder, removed with its
// files when the object dies.
class SnapshotFolder {
 public:
  SnapshotFolder();
  ~SnapshotFolder();
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  // Empty when no folder could be made; error() then says why (an errno).
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RECORD_H_
