// RestorePlan: what restoring one fetched backup will write, worked out and
// checked before anything is written.
//
// Checks (any failure refuses the whole backup, with a reason):
//   - every asset the restore uses has its local file, and the file's
//     SHA-256 is the asset's id;
//   - "Config", when there, is a property-list dictionary, and each of the
//     names in it (AssistPlanName, BootButtonName, CodeTableName,
//     InputPlanName, ClickSoundName) that is a text is a plain relative name.
//
// Custom phrases: a backup's phrase database replaces this computer's only
// when it holds phrases (one that holds none, or is an empty file, was made
// on a computer without them).
//
// Left out, the rest restored (`leftOut` says what and why, in the user's
// words): a scheme ("SPPlan") the input method could not type with (a
// backup may hold one, made before backups checked it). The scheme in use
// then stays, with "spScheme.plist"; and when the backup's settings name a
// scheme whose file here is missing or broken, the name in use stays too.
// What stays is named as the input method types with it.
//
// Code tables (the main table, and the assist table alike): the restore
// leaves the input method a database for the table its settings name.
//   - A table text in the backup that passes the import's checks is
//     restored and imported. One the import would refuse is not put in
//     place (the restore says why) and counts as not in the backup.
//   - A backup without it (its text was missing when it was made) that names
//     another table than the one in use: a text of that name in the document
//     folder here that passes the import's checks is imported as a restored
//     one would be, and the restore says so; without one (or with one the
//     import would refuse: the restore says why) the name in use stays, and so do the mode keys
//     that need the table when the backup's need it (QuanPin,
//     DisableDatabase and CodeTableVersion for the main table,
//     AssistCodePlanVersion for the assist table): the input mode stays the
//     one typed with here, and the restore says both.
//   - The name in use, or the marker of no table, keeps its database.
//
// Settings: a restore goes by the values that hold once the backup's
// configuration is loaded: a value stored in it with its key's type, else
// the one in use now (the rule of a configuration load). The document folder follows
// the same way from DocumentPath: that folder + "/赞沃输入法/" when it is set
// and exists here, else the user's documents folder + "/赞沃输入法/". A
// DocumentPath in the backup that is not an existing folder below the
// user's home is ignored (the one in use now stays); the restore writes the
// one it went by back into the loaded configuration.
//
// Files, in the order they go in place, each with its asset:
//   Config               data folder "config.plist"
//   AssistCodeTable      "AssistCodes/" + assistPlanName + ".txt"   unless "不使用辅码"
//   BootButton           "BootButtons/" + bootButtonName
//   CodeTable            codeTableName + ".txt"                     unless "不使用主码表"
//   CustomCodeTable      data folder "custom.db" (its "-wal", "-shm" and
//                        "-journal" files go first, lest SQLite replay them
//                        into the new database)
//   SilenceDict          data folder "silence.plist"
//   PunctuationMapping   data folder "PunctuationMapping.plist"
//   SPPlan               "KeyMaps/" + inputPlanName + ".plist", then data
//                        folder "spScheme.plist" (the same bytes)
//   ClickSound           "KeySound/" + clickSoundName + the extension its
//                        content shows (".wav", ".ogg", else ".m4a"), then
//                        data folder "ClickSound.m4a" (when the variant
//                        restores the click sound)
// Document-folder targets are below the document folder above.
//
// Thread-safety: stateless; any thread (it reads the asset files).
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_PLAN_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/backup/backup_variant.h"
#include "cloud/cloud_record.h"
#include "platform/platform_paths.h"

namespace zanvo::setting {

// The configuration values a restore goes by: the names of the files it
// puts in place and the input mode's keys that need them.
struct RestoreSettings {
  std::string assistPlanName;
  std::string bootButtonName;
  std::string codeTableName;
  std::string inputPlanName;
  std::string clickSoundName;
  std::string documentPath;
  bool quanPin = true;
  bool disableDatabase = false;
  int32_t codeTableVersion = -1;
  int32_t assistCodePlanVersion = -1;

  bool operator==(const RestoreSettings&) const = default;
};

// The input mode these keys select, as the input method's menu names it.
std::string inputModeName(const RestoreSettings& settings);

enum class RestoreStep {
  config,
  assistTable,
  bootButtons,
  codeTable,
  customPhrases,
  silence,
  punctuation,
  scheme,
  clickSound,
};

struct RestorePlan {
  struct File {
    RestoreStep step;
    std::string target;
    std::string source;  // the asset's file; empty: the target is removed
  };

  bool hasConfig = false;
  RestoreSettings settings;
  std::string documentFolder;  // ending in "/"
  std::vector<File> files;
  // The text files of the tables to import afterwards (restored, or found
  // here); empty for none.
  std::string assistText;
  std::string mainText;
  bool hasScheme = false;
  // What became of the custom phrases, in the user's words; empty when the
  // backup holds no phrase database.
  std::string phrases;
  // What the restore leaves out, and why; empty when it restores everything.
  std::vector<std::string> leftOut;
};

struct RestorePlanResult {
  std::optional<RestorePlan> plan;
  std::string error;  // why the backup is refused, when there is no plan
};

RestorePlanResult planRestore(const CloudRecord& fetched, const RestoreSettings& current, const PlatformPaths& paths,
                              const BackupVariant& variant);

// ".wav" for RIFF/WAVE, ".ogg" for an Ogg stream, else ".m4a".
std::string soundExtension(std::string_view head);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_PLAN_H_
