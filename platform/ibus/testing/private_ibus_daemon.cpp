#include "platform/ibus/testing/private_ibus_daemon.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <dbus/dbus.h>

#include "platform/ibus/testing/event_wait.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo::ibus::testing {

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every ibus-daemon on the machine: its process, parent and address file,
// for the report of a daemon that did not come up.
std::string otherDaemons() {
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = readWhole(entry.path() / "cmdline");
    if (command.find("ibus-daemon") == std::string::npos) continue;
    std::replace(command.begin(), command.end(), '\0', ' ');
    std::string parent, file;
    std::istringstream status(readWhole(entry.path() / "status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("PPid:", 0) == 0) parent = line.substr(5);
    }
    std::istringstream environ(readWhole(entry.path() / "environ"));
    for (std::string variable; std::getline(environ, variable, '\0');) {
      if (variable.rfind("IBUS_ADDRESS_FILE=", 0) == 0) file = variable.substr(18);
    }
    text += "  " + name + " (parent" + parent + ") " + command + "\n    IBUS_ADDRESS_FILE=" + file + "\n";
  }
  return text;
}

// libibus keeps the address file's name it first read for the whole
// process and makes that file's folder again for every later connection, so
// the daemons of one process have their folders in one of the process's
// own, which goes when the process ends.
QString processFolder() {
  static const QTemporaryDir folder(QDir::tempPath() + "/zanvo-ibus-XXXXXX");
  return folder.path();
}

}  // namespace

// A connection to the daemon's socket and what became of it. The connection
// says Hello as a bus client does, and ibus-daemon answers from its main
// loop, which runs only after the daemon has written its address file for
// the last time.
struct PrivateIBusDaemon::Answer {
  bool arrived = false;
  std::string error;  // empty once the daemon answered
};

void PrivateIBusDaemon::askForAnswer(const std::shared_ptr<Answer>& answer) {
  // libdbus, blocking on this thread: a GDBus connection's worker thread
  // reads the environment (gettext of its errors) while the tests set it,
  // and getenv beside setenv crashes.
  const std::string address = "unix:path=" + (folder() / "ibus").string();
  DBusError error;
  dbus_error_init(&error);
  if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error)) {
    dbus_bus_register(connection, &error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  if (dbus_error_is_set(&error)) answer->error = error.message;
  dbus_error_free(&error);
  answer->arrived = true;
}

PrivateIBusDaemon::PrivateIBusDaemon(std::vector<std::string> componentDirs)
    : componentDirs_(std::move(componentDirs)), dir_(processFolder() + "/daemon-XXXXXX") {
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

PrivateIBusDaemon::~PrivateIBusDaemon() { stop(); }

fs::path PrivateIBusDaemon::folder() const { return dir_.path().toStdString(); }

std::string PrivateIBusDaemon::addressFile() const { return (folder() / "address").string(); }

std::string PrivateIBusDaemon::output() {
  // What is in the pipe now, also when no event loop has run since.
  while (process_.waitForReadyRead(0)) {
  }
  output_ += process_.readAll().toStdString();
  return output_;
}

bool PrivateIBusDaemon::start(std::string* error) {
  if (!dir_.isValid()) {
    *error = "no temporary folder";
    return false;
  }
  for (const char* sub : {"config", "cache", "data", "state"}) fs::create_directories(folder() / sub);
  std::string components;
  for (const std::string& d : componentDirs_) components += (components.empty() ? "" : ":") + d;
  auto set = [this](const char* name, const std::string& value) {
    env_.push_back(std::make_unique<zanvo::testing::ScopedEnv>(name, value));
  };
  set("IBUS_ADDRESS_FILE", addressFile());
  set("IBUS_COMPONENT_PATH", components);
  set("GSETTINGS_BACKEND", "memory");
  set("XDG_CONFIG_HOME", (folder() / "config").string());
  set("XDG_CACHE_HOME", (folder() / "cache").string());
  set("XDG_DATA_HOME", (folder() / "data").string());
  set("XDG_STATE_HOME", (folder() / "state").string());
  // The input method makes its document folder at start: not in the HOME of
  // whoever runs the tests.
  set("XDG_DOCUMENTS_DIR", (folder() / "Documents").string());
  // No system log answers here: the programs' consoles stay readable,
  // whatever syslog the machine runs (a test may bind its own).
  set("ZANVO_SYSLOG_SOCKET", (folder() / "no-syslog").string());
  env_.push_back(std::make_unique<zanvo::testing::ScopedEnv>("IBUS_ADDRESS", std::nullopt));
  if (!std::getenv("QT_QPA_PLATFORM")) set("QT_QPA_PLATFORM", "offscreen");

  QFileSystemWatcher watcher({dir_.path()});
  process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  zanvo::testing::endWithTest(process_);
  QElapsedTimer clock;
  clock.start();
  process_.start("ibus-daemon", {"--panel=disable", "--emoji-extension=disable", "--config=disable", "--cache=none", "--verbose",
                                 QString::fromStdString("--address=unix:path=" + (folder() / "ibus").string())});
  if (!process_.waitForStarted()) {
    *error = "ibus-daemon did not start: " + process_.errorString().toStdString();
    return false;
  }
  // The daemon listens before it writes its address. It may write the file
  // twice, unlinking it before each write (libibus writes it for the session
  // and, with WAYLAND_DISPLAY set, again for the X display: one path here),
  // so a second look may find it gone: the first whole one counts.
  const QString address = QString::fromStdString(addressFile());
  bool written = false;
  runLoopUntil([&] {
    if (!written) {
      QFile file(address);
      written = file.open(QIODevice::ReadOnly) && file.readAll().contains("IBUS_ADDRESS=");
    }
    return written || !running();
  });
  // Up once it answers on its socket (so its address file stays as it is).
  auto answer = std::make_shared<Answer>();
  if (written) {
    askForAnswer(answer);
  }
  if (!written || !answer->arrived || !answer->error.empty()) {
    *error = "ibus-daemon did not come up: " + whyNotUp(clock.elapsed(), written, *answer);
    return false;
  }
  // libibus reads IBUS_ADDRESS_FILE once per process; IBUS_ADDRESS it
  // reads at every connection, so that a test's next daemon is found too.
  set("IBUS_ADDRESS", "unix:path=" + (folder() / "ibus").string());
  return true;
}

std::string PrivateIBusDaemon::whyNotUp(qint64 elapsedMs, bool written, const Answer& answer) {
  std::string why;
  if (process_.state() != QProcess::NotRunning) {
    why = "still running after " + std::to_string(elapsedMs) + " ms";
  } else if (process_.exitStatus() == QProcess::CrashExit) {
    // Qt gives the signal's number as the exit code of a crash.
    why = "ended by signal " + std::to_string(process_.exitCode()) + " (" + ::strsignal(process_.exitCode()) +
          ") after " + std::to_string(elapsedMs) + " ms";
  } else {
    why = "exited with status " + std::to_string(process_.exitCode()) + " after " + std::to_string(elapsedMs) + " ms";
  }
  why += "\nits socket " + (folder() / "ibus").string() + ": ";
  if (!written) {
    why += "not asked (no address written)";
  } else if (!answer.arrived) {
    why += "no answer";
  } else {
    why += "did not answer: " + answer.error;
  }
  std::error_code ec;
  why += "\naddress file " + addressFile() + ": ";
  why += fs::exists(addressFile(), ec) ? "\"" + readWhole(addressFile()) + "\"" : "absent";
  why += "\nits output:\n" + output() + "\nibus-daemon processes now:\n" + otherDaemons();
  return why;
}

std::vector<pid_t> PrivateIBusDaemon::programsStarted() const {
  // They carry the daemon's address file in their environment.
  const std::string mark = "IBUS_ADDRESS_FILE=" + addressFile();
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == mark) {
        pids.push_back(pid);
        break;
      }
    }
  }
  return pids;
}

bool PrivateIBusDaemon::stop() {
  if (process_.state() == QProcess::NotRunning) return true;
  process_.terminate();
  bool ended = runLoopUntil([&] { return process_.state() == QProcess::NotRunning; });
  if (!ended) {
    process_.kill();
    process_.waitForFinished();
  }
  output();
  // The engines it started end too (they lost their daemon); the folder
  // goes only after them.
  if (!runLoopUntil([&] { return programsStarted().empty(); })) {
    for (pid_t pid : programsStarted()) ::kill(pid, SIGKILL);
    ended = false;
  }
  return ended;
}

}  // namespace zanvo::ibus::testing
