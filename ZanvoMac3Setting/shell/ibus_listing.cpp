/*
 * Asks the ibus command line tool whether the daemon names the engine, finds the installed or
 * freshly built input method from the program's own folder, and words the Chinese advice shown to
 * the user. The query is asynchronous and ends in a single report. The path functions only read
 * the file system, and the advice functions only build text from the paths and the session kind
 * they are handed.
 */
#include "ZanvoMac3Setting/shell/ibus_listing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QProcess>
#include <QStringList>
#include <QTimer>

#include "platform/ibus/ibus_component.h"

namespace zanvo::setting {

namespace fs = std::filesystem;

namespace {

// A variable that exists but is empty counts as unset.
bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether a daemon may have said where it listens: IBus programs find it
// by these variables or by a file in ~/.config/ibus/bus/, a folder the
// ibus program would make just to look.
bool mayHaveDaemon() {
  if (set("IBUS_ADDRESS") || set("IBUS_ADDRESS_FILE")) return true;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and ~/.config is
  // used instead.
  fs::path folder = config && *config == '/' ? fs::path(config) : fs::path(home ? home : "") / ".config";
  std::error_code error;
  // The error_code overload answers false for a folder that is missing or unreadable, where the
  // other overload could throw.
  return fs::is_directory(folder / "ibus" / "bus", error);
}

}  // namespace

void checkIBusListing(QObject* owner, std::function<void(IBusListing)> done) {
  if (!mayHaveDaemon()) {
    // Even this immediate answer goes through the event loop, so done never runs inside
    // checkIBusListing and callers see one order of events. With owner as context, the call is
    // dropped if owner is deleted first.
    QTimer::singleShot(0, owner, [done = std::move(done)] { done(IBusListing::noDaemon); });
    return;
  }
  auto* process = new QProcess(owner);
  // Shared because both signal handlers below hold a copy of finish, and whichever comes first
  // must empty the callback for the other.
  auto report = std::make_shared<std::function<void(IBusListing)>>(std::move(done));
  const auto finish = [process, report](IBusListing listing) {
    if (!*report) return;
    // The callback is taken out and cleared before it runs, so a second signal, or one raised
    // while it runs, finds nothing to call. deleteLater is needed because this code runs inside a
    // signal of the process itself.
    auto once = std::move(*report);
    *report = nullptr;
    process->deleteLater();
    once(listing);
  };
  QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
    // Only a failed start is handled here, since finished is not emitted then. A crash also raises
    // finished, with CrashExit, and is reported there.
    if (error == QProcess::FailedToStart) finish(IBusListing::noDaemon);
  });
  QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) {
      finish(IBusListing::noDaemon);
      return;
    }
    const QList<QByteArray> names = process->readAllStandardOutput().split('\n');
    // Compares whole lines, so an engine whose name merely contains ours does not count as listed.
    finish(names.contains(QByteArray(ibus::kEngineName)) ? IBusListing::listed : IBusListing::notListed);
  });
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(QStringLiteral("ibus"), {QStringLiteral("list-engine"), QStringLiteral("--name-only")});
}

// Takes the first line that ends in the component's file name and makes it a clean absolute path.
// With programDir /p/lib/zanvo, the line share/ibus/component/zanvomac3.xml becomes
// /p/lib/zanvo/../../share/ibus/component/zanvomac3.xml and then
// /p/share/ibus/component/zanvomac3.xml. A manifest that cannot be opened yields no lines, hence
// the empty result.
std::string installedComponentFile(const std::string& programDir) {
  // <prefix>/lib/zanvo/install-manifest.txt: paths relative to the prefix,
  // the component file by its absolute path when it is outside.
  std::ifstream manifest(fs::path(programDir) / "install-manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    if (!line.ends_with("/zanvomac3.xml")) continue;
    const fs::path path(line);
    return (path.is_absolute() ? path : fs::path(programDir) / "../.." / path).lexically_normal().string();
  }
  return {};
}

std::string builtInputMethod(const std::string& programDir) {
  // Pass programDir without a trailing slash: the parent of "b/ZanvoMac3Setting/" is
  // "b/ZanvoMac3Setting", not "b".
  const fs::path build = fs::path(programDir).parent_path();
  const fs::path program = build / "ZanvoMac3" / "ZanvoMac3";
  std::error_code error;
  if (!fs::is_regular_file(build / "CMakeCache.txt", error) || !fs::is_regular_file(program, error)) return {};
  return program.lexically_normal().string();
}

QString fromBuildAdvice(const std::string& program) {
  return QStringLiteral(
             "这是构建目录里的设置程序，它的输入法也从构建目录启动：请在终端运行“%1”（或在源码目录运行“make run”），"
             "等它显示“ZanvoMac3 is ready”后再打开设置。")
      .arg(QString::fromStdString(program));
}

InputSourceSetting inputSourceSettingOf(const char* currentDesktop, const char* swaySocket) {
  // A colon-separated list, such as "ubuntu:GNOME".
  const QStringList desktops = QString::fromUtf8(currentDesktop ? currentDesktop : "").split(QLatin1Char(':'));
  // GNOME is tested first, so "ubuntu:GNOME" gives desktop even when a sway socket is set. A null
  // or empty desktop without a socket falls through to ibusSetup.
  if (desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) return InputSourceSetting::desktop;
  if (desktops.contains(QStringLiteral("sway"), Qt::CaseInsensitive) || (swaySocket && *swaySocket)) {
    return InputSourceSetting::swayConfig;
  }
  return InputSourceSetting::ibusSetup;
}

// Only the sway text uses program; desktop and ibusSetup share the other one.
QString notRunningAdvice(InputSourceSetting setting, const std::string& program) {
  if (setting == InputSourceSetting::swayConfig) {
    return QStringLiteral(
               "sway 没有“输入源”设置，要由 IBus 直接选用赞沃输入法：IBus 已在运行时，在终端运行“ibus engine zanvo”；"
               "在配置文件（~/.config/sway/config）里用这一行在每次登录时启动 IBus 并选用它：\n"
               "exec ibus-daemon -drx --panel=\"/bin/sh -c '%1 --select'\"\n"
               "确保能用赞沃输入法输入，然后再试。")
        .arg(QString::fromStdString(program));
  }
  return QStringLiteral(
      "请先在 IBus 首选项（ibus-setup）的“输入法”中添加赞沃输入法并切换到它，"
      "或在 IBus 运行时在终端运行“ibus engine zanvo”，确保能用赞沃输入法输入，然后再试。");
}

QString notListedAdvice(const std::string& componentFile, const std::string& ibusOwnFolder) {
  const QString own = QString::fromStdString(ibusOwnFolder);
  if (componentFile.empty()) {
    return QStringLiteral(
        "请确认赞沃输入法的组件文件（zanvomac3.xml）在 IBus 读取的文件夹里，然后在终端运行“ibus write-cache”和"
        "“ibus restart”。");
  }
  const QString file = QString::fromStdString(componentFile);
  const QString folder = QString::fromStdString(fs::path(componentFile).parent_path().string());
  // A plain text comparison: ibusOwnFolder must be spelled as parent_path spells it, without a
  // trailing slash.
  if (folder == own) {
    return QStringLiteral("IBus 的输入法缓存里没有它。请确认“%1”还在，然后在终端运行“ibus write-cache”和“ibus restart”。")
        .arg(file);
  }
  return QStringLiteral(
             "IBus 只在 IBUS_COMPONENT_PATH 列出的文件夹里找本用户安装的输入法。某个会话（例如从控制台启动的 sway）"
             "启动 ibus-daemon 时没有这个变量，它重建的输入法缓存里就没有“%1”，之后的 IBus 也一直沿用这份缓存。\n"
             "在终端运行下面两行即可恢复：\n"
             "env IBUS_COMPONENT_PATH=%2:%1 ibus write-cache\n"
             "ibus restart\n"
             "并让每个启动 ibus-daemon 的会话都设置这个变量（README.md 的“Installed for one user”一节写明各种会话的做法）。")
      .arg(folder, own);
}

}  // namespace zanvo::setting
