// SecPriModel: the security and privacy pane (SecPriControllerView) apart
// from its widgets: the four switches of what the input method learns and
// records, and the operations on the user's data.
//
//   export     a save chooser (".db"), then the copy
//              (tables/user_dict_file.h) inside the database handshake
//              ("okToUse" false, "closeDatabase", the copy,
//              "needsReloadDBLink", "okToUse" true); without a user.db an
//              alert says so and the target stays
//   import     an open chooser (".db"), the file checked; a file that is no
//              user dictionary gets an alert and changes nothing; else
//              "替换" (default "取消") imports it with its snapshot inside
//              the handshake, and an alert says so and where the snapshot is
// No handshake spans a chooser or a question: the input method types while
// they are open, and a cancel sends nothing.
//   clean      a warning; "继续" posts "resetUserDict"
//   reset      a critical alert; "重置" removes the settings files (each
//              database with its "-wal", "-shm" and "-journal"), puts every
//              setting back to its default but the names of the imported
//              tables, which stay with their databases, and saves; posts
//              "configNeedsReload", "needsReloadDBLink",
//              "reloadCandidatesPanel" and "okToUse" true, waits until they
//              have left the process, says what was done and ends the
//              program with status 0 when that alert is closed
//   uninstall  a build for a distribution package, or a program or script
//              that dpkg lists as a package's: an alert that the package
//              manager removes it, and nothing else; without a script an
//              alert says so; otherwise a critical alert; "卸载" checks the script
//              (checkPrivilegedScript) and refuses with an alert, or runs
//              {"/bin/sh", script} through the launcher (through the user's
//              launcher when the script, and the folders up to its prefix,
//              are the user's: an install of the user's own); the status is logged
//              (126 also "User cancelled"); any other status but 0 is an
//              alert that the uninstall is not complete, with the user's data
//              kept (3: files belong to packages, nothing was removed); after 0 the user's data and document folders and the
//              program's own preferences are removed, an alert says what is
//              left to the user (IBus drops the engine when it restarts) and
//              the program ends when it is closed
// "取消", the default of every alert that asks, changes nothing and sends
// nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_MODEL_H_

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "ZanvoMac3Setting/panes/uninstaller.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "tables/user_dict_file.h"

class QWidget;

namespace zanvo::setting {

class SecPriModel {
 public:
  static constexpr std::string_view kQuickUserDictHelp = "快速词频会阻止首选记录词频，\n这样新词会更容易成为首选。";
  static constexpr std::string_view kUploadCrashLogHelp =
      "赞沃输入法会在崩溃后自动将崩溃日志上传到 赞沃工作室 供开发者分析出错原因。\n"
      "总之如果你对隐私有额外的顾虑，就取消勾选它，这样赞沃输入法就不会上传任何信息了。";
  static constexpr std::string_view kKeyLoggerHelp =
      "开启后赞沃输入法会记录你的按键数量和上屏文字数量，这些数据都会存储在本地硬盘当中。\n"
      "值得一提的是这个记录并不会保证 100% 精确记录，我们也【不会】记录具体的键入内容。";

  // The data folder's files a factory reset removes, in order.
  static const std::vector<std::string>& factoryResetFiles();

  // What the program supplies; tests replace each.
  struct Services {
    // Runs the uninstall script with administrator rights (pkexec).
    PrivilegedLauncher* launcher = nullptr;
    // Runs it with the user's own rights, for an install of the user's own.
    PrivilegedLauncher* userLauncher = nullptr;
    // Where the uninstall script is; "" when there is none. By default
    // "uninstall.sh" beside the program.
    std::function<std::string()> uninstallScript;
    // A build for a distribution package; by default isPackageBuild().
    std::optional<bool> packaged;
    // The program's own file (by default the running program's).
    std::function<std::string()> programPath;
    // The package that lists a file as its own, "" for none (dpkgPackageOf).
    std::function<std::string(const std::string&)> packageOf;
    // Who must own the script and its folders, and up to which folder they
    // are checked.
    uid_t scriptOwner = 0;
    std::string trustedTop = "/";
    // The user the program runs as.
    uid_t userId = ::getuid();
    // Ends the program with status 0 (by default the event loop's exit).
    std::function<void()> terminate;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  };

  SecPriModel(SettingContext& context, Services services);
  ~SecPriModel();
  SecPriModel(const SecPriModel&) = delete;
  SecPriModel& operator=(const SecPriModel&) = delete;

  // Where alerts and choosers are shown.
  void setPresenter(QWidget* presenter) { presenter_ = presenter; }

  void gotoExportUserdict();
  void gotoImportUserdict();
  void gotoCleanUserdict();
  void factoryReset();
  void uninstall();

  // The steps after the alerts' answers (tests call them directly too).
  void resetToFactorySettings();
  void runUninstallScript();

  Bindable<bool> userDict;
  Bindable<bool> quickUserDict;
  Bindable<bool> keyCount;
  Bindable<bool> uploadCrashLog;

 private:
  void alert(const QString& message, const QString& informative);
  // The package manager's files: says so, and the package's name when dpkg
  // knows it.
  void referToPackageManager(const std::string& package);
  void confirmImport(const QString& path);
  void refuseImport(const QString& name, const tables::UserDictFileResult& result);

  SettingContext& context_;
  ConfigManager& config_;
  Services services_;
  std::unique_ptr<PkexecLauncher> pkexec_;
  std::unique_ptr<DirectLauncher> direct_;
  QWidget* presenter_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_MODEL_H_
