/*
 * Checks an uninstall script, runs it as a child process, turns its output into advice for the
 * user, and deletes the user's own folders and settings. The launchers do no checking themselves,
 * so a caller has to run checkPrivilegedScript first and launch the path it returns. Both
 * launchers end in runProcess, which returns at once and hands the exit status and the collected
 * output to a callback, so they need a running event loop. That output is what swayLinesNote
 * parses. dpkgPackageOf instead blocks its caller until dpkg-query ends or times out.
 */
#include "ZanvoMac3Setting/panes/uninstaller.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QProcess>
#include <QSettings>
#include <QStringList>

#include "config/app_config_manager.h"

namespace zanvo::setting {

namespace {

namespace fs = std::filesystem;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Owner and write bits of one item (not following a final link).
QString problemOf(const std::string& path, uid_t owner, bool wantFile) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return QStringLiteral("无法读取 %1：%2").arg(q(path), q(std::strerror(errno)));
  if (wantFile && S_ISLNK(st.st_mode)) return QStringLiteral("%1 是符号链接").arg(q(path));
  if (wantFile && !S_ISREG(st.st_mode)) return QStringLiteral("%1 不是普通文件").arg(q(path));
  if (!wantFile && !S_ISDIR(st.st_mode)) return QStringLiteral("%1 不是文件夹").arg(q(path));
  if (st.st_uid != owner) return QStringLiteral("%1 不属于系统管理员（root）").arg(q(path));
  // Either write bit is enough to refuse: mode 0775 fails for the group's bit, 0755 passes.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("%1 可被其他用户修改").arg(q(path));
  return {};
}

// Calls done once per run: finished reports a process that ran, errorOccurred one that never
// started. The process has no parent, so each of these paths must also delete it.
void runProcess(const QString& program, const QStringList& arguments, PrivilegedLauncher::Done done) {
  auto* process = new QProcess;
  auto output = std::make_shared<std::string>();
  // Read as it comes, echoed as it would have been.
  const auto read = [process, output] {
    const QByteArray bytes = process->readAllStandardOutput();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    // Raw bytes are kept and decoded only later, so a UTF-8 character split between two reads
    // survives.
    output->append(bytes.constData(), static_cast<size_t>(bytes.size()));
  };
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, read);
  QObject::connect(process, &QProcess::finished, process,
                   [process, done, output, read](int code, QProcess::ExitStatus status) {
                     // Fetches what arrived after the last readyRead, before done sees the output.
                     read();
                     // Deferred, because the process is still emitting the signal being handled.
                     process->deleteLater();
                     done(status == QProcess::NormalExit ? code : -1, *output);
                   });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
    // A crash also emits finished; handling it here too would call done twice.
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    done(-1, {});
  });
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(program, arguments);
}

}  // namespace

ScriptCheck checkPrivilegedScript(const std::string& script, uid_t owner, const std::string& top) {
  ScriptCheck check;
  const fs::path given(script);
  std::error_code error;
  // Only the folder is resolved, not the script's own name, so that problemOf can still see and
  // refuse a script that is itself a link.
  const fs::path folder = fs::canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), error);
  if (error) {
    check.problem = QStringLiteral("无法读取 %1：%2").arg(q(given.parent_path().string()), q(error.message()));
    return check;
  }
  // Resolved like the folder, because the loop below compares the two paths for equality.
  const fs::path stop = fs::canonical(top, error);
  if (error) {
    check.problem = QStringLiteral("无法读取 %1：%2").arg(q(top), q(error.message()));
    return check;
  }
  check.path = (folder / given.filename()).string();
  check.problem = problemOf(check.path, owner, true);
  if (!check.problem.isEmpty()) return check;
  // Every folder from the script's up to `stop`, which must lie above it.
  for (fs::path at = folder;; at = at.parent_path()) {
    check.problem = problemOf(at.string(), owner, false);
    if (!check.problem.isEmpty()) return check;
    if (at == stop) return check;
    // The root is its own parent, so reaching it without meeting `stop` ends the loop with a
    // problem.
    if (at == at.parent_path()) {
      check.problem = QStringLiteral("%1 不在 %2 之下").arg(q(check.path), q(stop.string()));
      return check;
    }
  }
}

void PkexecLauncher::run(const std::vector<std::string>& argv, Done done) {
  QStringList arguments;
  for (const std::string& a : argv) arguments << q(a);
  runProcess(QString::fromUtf8(kProgram), arguments, std::move(done));
}

void DirectLauncher::run(const std::vector<std::string>& argv, Done done) {
  if (argv.empty()) {
    done(-1, {});
    return;
  }
  QStringList arguments;
  // Starts at 1 because argv[0] is the program; PkexecLauncher passes the whole of argv as
  // arguments instead.
  for (size_t i = 1; i < argv.size(); ++i) arguments << q(argv[i]);
  runProcess(q(argv[0]), arguments, std::move(done));
}

QString swayLinesNote(const std::string& scriptOutput) {
  // uninstall.sh: "uninstall: <config> still names the input method; …:"
  // and then "  line <number>:<text>" for each line.
  static const QString kHead = QStringLiteral("uninstall: ");
  static const QString kNames = QStringLiteral(" still names the input method; ");
  static const QString kLine = QStringLiteral("  line ");
  QString config;
  QStringList lines;
  for (const QString& line : q(scriptOutput).split(QLatin1Char('\n'))) {
    if (line.startsWith(kHead) && line.contains(kNames)) {
      config = line.mid(kHead.size(), line.indexOf(kNames) - kHead.size());
    } else if (!config.isEmpty() && line.startsWith(kLine) && line.indexOf(QLatin1Char(':')) > kLine.size()) {
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      lines << QStringLiteral("第 %1 行：%2").arg(line.mid(kLine.size(), colon - kLine.size()), line.mid(colon + 1));
    }
  }
  if (lines.isEmpty()) return {};
  // Both values go into one arg call, so a "%1" inside the user's lines is not replaced in turn.
  return QStringLiteral("sway 的配置（%1）里还有提到赞沃输入法的行：启动 IBus 的那一行请改成"
                        "“exec ibus-daemon -drx --panel=disable”，其余的删掉，然后重新登录。\n%2")
      .arg(config, lines.join(QLatin1Char('\n')));
}

bool isPackageBuild() {
#ifdef ZANVO_PACKAGE_BUILD
  return true;
#else
  return false;
#endif
}

// For "zanvo: /usr/share/zanvo/b" returns "zanvo"; owners sharing a path come back together, as
// "a, b". An empty result means no listed owner, but also that dpkg-query could not start or took
// over 30 s.
std::string dpkgPackageOf(const std::string& path) {
  QProcess dpkg;
  dpkg.setProcessChannelMode(QProcess::SeparateChannels);
  dpkg.setStandardErrorFile(QProcess::nullDevice());
  // An absolute path without wildcards stands for itself.
  dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), q(path)});
  if (!dpkg.waitForStarted() || !dpkg.waitForFinished(30000)) return {};
  const QString wanted = QStringLiteral(": ") + q(path);
  for (const QString& line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    // "package[, package]: path"; diversions are another package's change
    // of a path, not the list of its files.
    if (line.endsWith(wanted) && !line.startsWith(QStringLiteral("diversion by "))) {
      return line.left(line.size() - wanted.size()).toStdString();
    }
  }
  return {};
}

bool removeUserFolders(const std::string& dataFolder, const std::string& documentFolder) {
  bool removed = true;
  for (const auto& [folder, name] : {std::pair{dataFolder, std::string("ZanvoMac3")},
                                     std::pair{documentFolder, std::string(kDocumentFolderName)}}) {
    fs::path path(folder);
    // "/x/ZanvoMac3/" has an empty filename; its parent path is the same folder without the slash.
    if (!path.has_filename()) path = path.parent_path();
    // A folder not bearing the expected name is left alone and makes the result false, yet the
    // other one is still tried.
    if (path.filename() != name) {
      removed = false;
      continue;
    }
    std::error_code error;
    // A folder that does not exist is no error, so it counts as removed.
    fs::remove_all(path, error);
    if (error) removed = false;
  }
  return removed;
}

bool removeSettingsFile(QSettings& settings) {
  const fs::path file = settings.fileName().toStdString();
  settings.clear();
  // Writes the cleared state out now, before the file goes, so that no pending change is left to
  // create it again later.
  settings.sync();
  std::error_code error;
  fs::remove(file, error);
  // symlink_status does not follow links, so a leftover dangling link also counts as still there.
  if (error || fs::exists(fs::symlink_status(file))) return false;
  if (file.parent_path().filename() == "ZanvoMac3") fs::remove(file.parent_path(), error);  // only when empty
  return true;
}

}  // namespace zanvo::setting
