#include "ZanvoMac3Setting/panes/sec_pri_model.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ZanvoMac3Setting/panes/config_setters.h"
#include "tables/user_dict_file.h"

namespace zanvo::setting {

namespace {

namespace fs = std::filesystem;
using K = ConfigKeys;
using Status = tables::UserDictFileResult::Status;

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string besideTheProgram() {
  const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromUtf8(kUninstallScriptName);
  return QFileInfo::exists(path) || QFileInfo(path).isSymLink() ? path.toStdString() : std::string();
}

bool isDatabase(const std::string& name) { return name.ends_with(".database") || name.ends_with(".db"); }

}  // namespace

const std::vector<std::string>& SecPriModel::factoryResetFiles() {
  // The imported tables (mainCodeTable.database, assist.database) stay, with
  // the names of the text files they came from: the alert promises that the
  // tables are kept, and a table chosen again works without an import.
  static const std::vector<std::string> files = {"config.plist",   "silence.plist",           "spScheme.plist",
                                                 "main.database",  "PunctuationMapping.plist", "ClickSound.m4a"};
  return files;
}

SecPriModel::SecPriModel(SettingContext& context, Services services)
    : ZANVO_BOOL_PROPERTY(userDict, UserDict),
      ZANVO_BOOL_PROPERTY(quickUserDict, QuickUserDict),
      ZANVO_BOOL_PROPERTY(keyCount, KeyLogger),
      ZANVO_BOOL_PROPERTY(uploadCrashLog, UploadCrashLog),
      context_(context),
      config_(context.config),
      services_(std::move(services)) {
  if (!services_.launcher) {
    pkexec_ = std::make_unique<PkexecLauncher>();
    services_.launcher = pkexec_.get();
  }
  if (!services_.userLauncher) {
    direct_ = std::make_unique<DirectLauncher>();
    services_.userLauncher = direct_.get();
  }
  if (!services_.uninstallScript) services_.uninstallScript = besideTheProgram;
  if (!services_.packaged) services_.packaged = isPackageBuild();
  if (!services_.programPath) {
    services_.programPath = [] { return QCoreApplication::applicationFilePath().toStdString(); };
  }
  if (!services_.packageOf) services_.packageOf = dpkgPackageOf;
  if (!services_.terminate) services_.terminate = [] { QCoreApplication::exit(0); };
}

SecPriModel::~SecPriModel() { *alive_ = false; }

void SecPriModel::alert(const QString& message, const QString& informative) {
  beginNotice(context_.dialogs, presenter_, message, informative, AlertStyle::warning);
}

void SecPriModel::gotoExportUserdict() {
  std::weak_ptr<bool> alive = alive_;
  const std::string dataFolder = config_.paths().dataFolder();
  NotificationSender& sender = config_.sender();
  // The input method keeps typing while the chooser is open: only the copy
  // is bracketed.
  context_.dialogs.chooseSaveFile(presenter_, QStringLiteral("db"),
                                  [this, alive, dataFolder, &sender](const std::optional<QString>& path) {
                                    if (!path) return;
                                    tables::UserDictFileResult result;
                                    sender.runDatabaseWork(
                                        [&] { result = tables::exportUserDict(dataFolder, path->toStdString()); },
                                        DatabaseClosing::reloadThenOk);
                                    auto still = alive.lock();
                                    if (!still || !*still) return;
                                    if (result.status == Status::noUserDict) {
                                      alert(QStringLiteral("没有可导出的用户词库"),
                                            QStringLiteral("数据文件夹中还没有 user.db，赞沃输入法还没有记下任何用户词。"
                                                           "所选的文件保持原样。"));
                                    } else if (!result.ok()) {
                                      alert(QStringLiteral("导出用户词库失败"),
                                            QStringLiteral("所选的文件保持原样。\n%1").arg(q(result.error)));
                                    } else {
                                      beginNotice(context_.dialogs, presenter_, QStringLiteral("用户词库已导出"),
                                                  QStringLiteral("已存为“%1”。").arg(*path));
                                    }
                                  });
}

void SecPriModel::gotoImportUserdict() {
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.chooseFile(presenter_, {QStringLiteral("db")}, [this, alive](const std::optional<QString>& path) {
    auto still = alive.lock();
    if (!path || !still || !*still) return;
    confirmImport(*path);
  });
}

void SecPriModel::refuseImport(const QString& name, const tables::UserDictFileResult& result) {
  const QString unchanged = QStringLiteral("当前的用户词库没有改变。");
  switch (result.status) {
    case Status::done:
    case Status::noUserDict:
      break;
    case Status::notADatabase:
      alert(QStringLiteral("无法导入这个文件"),
            QStringLiteral("“%1”不是完整的 SQLite 数据库（文件可能已损坏，或者不是用户词库）。").arg(name) + unchanged);
      break;
    case Status::noUserDictTables:
      alert(QStringLiteral("无法导入这个文件"),
            QStringLiteral("“%1”中没有用户词库的数据表（含 Py、Word、Weight 列的表）。").arg(name) + unchanged);
      break;
    case Status::failed:
      alert(QStringLiteral("导入用户词库失败"), unchanged + QStringLiteral("\n%1").arg(q(result.error)));
      break;
  }
}

void SecPriModel::confirmImport(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // A file that would be refused is refused before the question.
  const Status check = tables::checkUserDictFile(path.toStdString());
  if (check != Status::done) {
    refuseImport(name, {check, {}, {}});
    return;
  }
  AlertSpec ask;
  ask.style = AlertStyle::warning;
  ask.message = QStringLiteral("用“%1”替换当前的用户词库？").arg(name);
  ask.informative = QStringLiteral("当前的自造词和词频记录会被这个文件的内容替换。替换前，当前的用户词库会另存一份副本，"
                                   "放在数据文件夹中。");
  ask.buttons = {QStringLiteral("替换"), QStringLiteral("取消")};
  ask.defaultButton = 1;
  std::weak_ptr<bool> alive = alive_;
  const std::string dataFolder = config_.paths().dataFolder();
  auto clock = services_.clock;
  NotificationSender& sender = config_.sender();
  // The question is open as long as the user likes: only the replace is
  // bracketed.
  context_.dialogs.beginSheet(
      presenter_, ask, [this, alive, dataFolder, clock, path, name, &sender](const AlertAnswer& answer) {
        if (answer.button != 0) return;
        tables::UserDictFileResult result;
        sender.runDatabaseWork([&] { result = tables::importUserDict(dataFolder, path.toStdString(), clock()); },
                               DatabaseClosing::reloadThenOk);
        auto still = alive.lock();
        if (!still || !*still) return;
        if (!result.ok()) {
          refuseImport(name, result);
          return;
        }
        QString informative = QStringLiteral("用户词库现在是“%1”的内容，输入法已重新打开它。").arg(name);
        if (!result.snapshot.empty()) {
          informative += QStringLiteral("\n原来的用户词库已另存为：\n%1").arg(q(result.snapshot));
        }
        beginNotice(context_.dialogs, presenter_, QStringLiteral("用户词库已导入"), informative);
      });
}

void SecPriModel::gotoCleanUserdict() {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = QStringLiteral("注意");
  alert.informative = QStringLiteral("清空你的用户词数据，这包括你的自造词和词频记录，此操作无法撤销！是否继续？");
  alert.buttons = {QStringLiteral("继续"), QStringLiteral("取消")};
  alert.defaultButton = 1;
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.beginSheet(presenter_, alert, [this, alive](const AlertAnswer& answer) {
    auto still = alive.lock();
    if (!still || !*still || answer.button != 0) return;
    config_.sender().post(SettingsCommand::resetUserDict);
  });
}

void SecPriModel::factoryReset() {
  AlertSpec alert;
  alert.style = AlertStyle::critical;
  alert.message = QStringLiteral("注意");
  alert.informative =
      QStringLiteral("重置所有赞沃输入法中的配置项目，该操作不可撤销。\n你的用户词、自定义编码以及各种码表都会被保留。");
  alert.buttons = {QStringLiteral("重置"), QStringLiteral("取消")};
  alert.defaultButton = 1;
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.beginSheet(presenter_, alert, [this, alive](const AlertAnswer& answer) {
    auto still = alive.lock();
    if (!still || !*still || answer.button != 0) return;
    resetToFactorySettings();
  });
}

void SecPriModel::resetToFactorySettings() {
  NotificationSender& sender = config_.sender();
  sender.postOkToUse(false);
  sender.post(SettingsCommand::closeDatabase);
  // The input method gets its databases back whatever happens here.
  struct Reopen {
    NotificationSender& sender;
    bool done = false;
    ~Reopen() {
      if (!done) sender.postOkToUse(true);
    }
  } reopen{sender};

  for (const std::string& name : factoryResetFiles()) {
    const std::string path = config_.dataFilePath(name);
    ::unlink(path.c_str());
    if (isDatabase(name)) {
      for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    }
  }
  // The kept tables keep their names, so that choosing the code-table mode
  // again finds them; whether a table is in use goes back to the default.
  const std::string codeTable = config_.codeTableName();
  const std::string assistPlan = config_.assistPlanName();
  config_.resetToDefaults();
  config_.setCodeTableName(codeTable);
  config_.setAssistPlanName(assistPlan);
  config_.saveConfig();
  sender.post(SettingsCommand::configNeedsReload);
  sender.post(SettingsCommand::needsReloadDBLink);
  sender.post(SettingsCommand::reloadCandidatesPanel);
  sender.postOkToUse(true);
  reopen.done = true;
  sender.flush();

  // The program ends once the user has read what was done.
  AlertSpec done;
  done.message = QStringLiteral("已恢复默认设置");
  done.informative =
      QStringLiteral("所有设置已恢复为默认值（全拼输入）。用户词库、自定义编码、码表和双拼方案文件都已保留，"
                     "已导入的码表在重新选择码表模式后即可使用。\n设置程序现在退出，再次打开时显示默认设置。");
  done.buttons = {QStringLiteral("好")};
  auto terminate = services_.terminate;
  context_.dialogs.beginSheet(presenter_, done, [terminate](const AlertAnswer&) { terminate(); });
}

void SecPriModel::referToPackageManager(const std::string& package) {
  QString informative =
      package.empty()
          ? QStringLiteral("这份赞沃输入法是用发行版的软件包安装的，它的文件由软件包管理器管理，设置程序不会删除它们。"
                           "请用软件包管理器卸载赞沃输入法。")
          : QStringLiteral("这份赞沃输入法是用软件包“%1”安装的，它的文件由软件包管理器管理，设置程序不会删除它们。"
                           "请用软件包管理器卸载，例如在终端中运行“sudo apt remove %1”。")
                .arg(q(package));
  informative += QStringLiteral("\n你的词库和设置都没有删除。");
  alert(QStringLiteral("请用软件包管理器卸载"), informative);
}

void SecPriModel::uninstall() {
  // A distribution package's files are its package manager's: no script of
  // ours removes them, and its user hears how.
  const std::string script = services_.uninstallScript();
  const std::string package = services_.packageOf(script.empty() ? services_.programPath() : script);
  if (*services_.packaged || !package.empty()) {
    referToPackageManager(package.empty() ? services_.packageOf(services_.programPath()) : package);
    return;
  }
  if (script.empty()) {
    alert(QStringLiteral("无法卸载"),
          QStringLiteral("没有找到卸载脚本（%1，在程序旁边）。从源码构建的程序请删除构建目录；"
                         "安装的程序请用安装时的 cmake --install 重新安装一次，再从这里卸载。")
              .arg(QString::fromUtf8(kUninstallScriptName)));
    return;
  }
  AlertSpec alert;
  alert.style = AlertStyle::critical;
  alert.message = QStringLiteral("注意");
  alert.informative =
      QStringLiteral("彻底卸载赞沃输入法，请确定你已经备份了你的词库等必要配置，这些都会被删除且无法撤销。");
  alert.buttons = {QStringLiteral("卸载"), QStringLiteral("取消")};
  alert.defaultButton = 1;
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.beginSheet(presenter_, alert, [this, alive](const AlertAnswer& answer) {
    auto still = alive.lock();
    if (!still || !*still || answer.button != 0) return;
    runUninstallScript();
  });
}

void SecPriModel::runUninstallScript() {
  const std::string script = services_.uninstallScript();
  if (script.empty()) return;
  ScriptCheck check = checkPrivilegedScript(script, services_.scriptOwner, services_.trustedTop);
  PrivilegedLauncher* launcher = services_.launcher;
  if (!check && services_.userId != services_.scriptOwner) {
    // An install of the user's own (<prefix>/lib/zanvo/uninstall.sh): the
    // user could run its script anyway, and it runs with the user's rights
    // when it and the prefix's folders are the user's and nobody else's.
    std::error_code error;
    const fs::path prefix = fs::canonical(fs::path(script).parent_path() / "../..", error);
    if (!error) {
      if (ScriptCheck own = checkPrivilegedScript(script, services_.userId, prefix.string())) {
        check = std::move(own);
        launcher = services_.userLauncher;
      }
    }
  }
  if (!check) {
    alert(QStringLiteral("无法卸载"),
          QStringLiteral("卸载脚本需要以管理员身份运行，但它或它所在的文件夹不够安全：%1。\n为了安全，赞沃输入法没有运行它。")
              .arg(check.problem));
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  const std::string dataFolder = config_.paths().dataFolder();
  const std::string documentFolder = config_.documentFolder();
  const bool ownInstall = launcher == services_.userLauncher;
  const QString command = (ownInstall ? QStringLiteral("sh %1") : QStringLiteral("sudo sh %1")).arg(q(check.path));
  // The settings file belongs to the program's main and outlives this pane.
  QSettings* settingsFile = &context_.userDefaults;
  auto terminate = services_.terminate;
  launcher->run({"/bin/sh", check.path}, [this, alive, dataFolder, documentFolder, ownInstall, command, settingsFile,
                                          terminate](int status, const std::string& output) {
    std::printf("%d\n", status);
    if (status == kPkexecDismissed) std::printf("User cancelled\n");
    std::fflush(stdout);
    auto still = alive.lock();
    const bool shown = still && *still;
    if (status != 0) {
      // The user's data stays until the program files are gone: an install
      // half removed can be removed again.
      if (status == kPkexecDismissed || !shown) return;
      if (status == kScriptFoundPackageFiles) {
        alert(QStringLiteral("请用软件包管理器卸载"),
              QStringLiteral("要删除的文件中有软件包的文件（终端中的输出写明了是哪些、属于哪个软件包），"
                             "它们由软件包管理器管理，所以卸载脚本没有删除任何文件。请用软件包管理器卸载赞沃输入法。"
                             "\n你的词库和设置都没有删除。"));
        return;
      }
      const QString why =
          !ownInstall && status == kPkexecNotAuthorized
              ? QStringLiteral("没有获得管理员授权，赞沃输入法没有被卸载。")
          : status < 0 ? QStringLiteral("卸载脚本没能运行完（没有启动或中途被终止），部分文件可能还在。")
                       : QStringLiteral("卸载脚本以状态 %1 结束，部分文件没能删除（终端中的输出写明了哪些）。").arg(status);
      alert(QStringLiteral("卸载没有完成"),
            why + QStringLiteral("\n你的词库和设置都没有删除。可以再点一次“卸载赞沃输入法…”，或在终端中运行“%1”。")
                      .arg(command));
      return;
    }
    // The script ran as root; the user's own folders go as the user.
    bool removed = removeUserFolders(dataFolder, documentFolder);
    if (!removeSettingsFile(*settingsFile)) removed = false;
    if (!removed) std::fprintf(stderr, "the data or document folder could not be removed whole\n");
    if (!shown) {
      terminate();
      return;
    }
    AlertSpec done;
    done.message = QStringLiteral("赞沃输入法已卸载");
    QString informative = QStringLiteral(
        "程序文件、词库和设置都已删除。正在运行的输入法在 IBus 重新启动（ibus restart）或重新登录后结束，"
        "输入法列表也随之更新。");
    if (!removed) {
      informative += QStringLiteral("\n有些文件没能删除，请到“%1”与“%2”查看。").arg(q(dataFolder), q(documentFolder));
    }
    if (ownInstall) {
      informative += QStringLiteral(
          "\n为这次安装写进 IBUS_COMPONENT_PATH 的设置（~/.config/environment.d/zanvo-ibus.conf）现在可以删除。");
    }
    if (const QString sway = swayLinesNote(output); !sway.isEmpty()) informative += QLatin1Char('\n') + sway;
    done.informative = informative + QStringLiteral("\n设置程序现在退出。");
    done.buttons = {QStringLiteral("好")};
    context_.dialogs.beginSheet(presenter_, done, [terminate](const AlertAnswer&) { terminate(); });
  });
}

}  // namespace zanvo::setting
