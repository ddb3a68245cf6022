/*
 * Drives initdb, pg_ctl and createdb to make a throwaway server, and keeps its data, socket, log
 * and owner file in one folder. The constructor finds the programs, clears folders whose owner is
 * dead, makes its own folder and starts the watchdog before any server exists. Commands on the
 * data folder go through asPostgres, which changes the user when run as root. The destructor stops
 * the server, removes the folder and only then dismisses the watchdog.
 */
#include "cloud/testing/postgres_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

#include "cloud/testing/run_program.h"

namespace zanvo::testing {

namespace fs = std::filesystem;

namespace {

// Shared by the sweep and mkdtemp: the sweep finds only folders that carry it.
constexpr const char* kPrefix = "zanvo-pg-";

bool isRoot() { return ::geteuid() == 0; }

// pg_config ends its line with a newline, which would otherwise land in the middle of every path
// built from bindir_.
std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void require(const ProgramResult& result, const std::string& what) {
  if (result.exitCode != 0) throw std::runtime_error(what + " failed:\n" + result.output);
}

}  // namespace

// As root, {"initdb", "-D", "x"} becomes runuser -u postgres -- initdb -D x; the "--" keeps
// runuser from reading the program's options as its own.
std::vector<std::string> PostgresCluster::asPostgres(std::vector<std::string> argv) const {
  if (!isRoot()) return argv;
  argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
  return argv;
}

PostgresCluster::PostgresCluster(const std::vector<std::string>& settings) {
  auto config = runProgram({"pg_config", "--bindir"});
  if (config.exitCode != 0) throw std::runtime_error("pg_config --bindir failed (is libpq-dev installed?):\n" + config.output);
  bindir_ = trim(config.output);
  if (!fs::exists(bindir_ + "/initdb") || !fs::exists(bindir_ + "/pg_ctl"))
    throw std::runtime_error("no initdb or pg_ctl in " + bindir_ + " (is postgresql-15 installed?)");

  // Clusters of test processes that died before they could stop them.
  const fs::path temp = fs::temp_directory_path();
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kPrefix, 0) != 0) continue;
    std::ifstream owner(it->path() / "owner");
    long pid = 0;
    // Signal 0 only tests for the process, and ESRCH alone proves it gone; EPERM means it lives
    // under another user. A folder without a readable owner may just be in the making and is left
    // alone. Zero and negative pids would address process groups.
    if (!(owner >> pid) || pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // The result does not matter: the server may be long gone, and the folder goes either way.
    runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", (it->path() / "data").string(), "-m", "immediate", "-w", "stop"}));
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }

  std::string pattern = (temp / (std::string(kPrefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, hence the mutable string.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder below " + temp.string());
  folder_ = pattern;
  std::ofstream(folder_ + "/owner") << ::getpid() << "\n";
  if (isRoot()) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) throw std::runtime_error("there is no user postgres to run the cluster as");
    // initdb and the server run as postgres and must create their files in here.
    if (::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::runtime_error("cannot give " + folder_ + " to postgres");
  }
  ::chmod(folder_.c_str(), 0700);
  // If a later step throws, the destructor does not run; the pipe then closes when the process
  // ends, and the watchdog clears up.
  startWatchdog();

  require(runProgram(asPostgres({bindir_ + "/initdb", "-D", folder_ + "/data", "-U", "postgres", "-A", "trust", "-E",
                                 "UTF8", "--locale=C", "--no-sync"})),
          "initdb");
  // The port only names the socket file, so clusters in different folders do not collide, and the
  // empty listen_addresses turns TCP off. By default the string ends in "listen_addresses= -c
  // fsync=off".
  std::string options = "-k " + folder_ + " -p 5432 -c listen_addresses=";
  for (const std::string& setting : settings) options += " -c " + setting;
  require(runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/postgres.log", "-w",
                                 "-t", "120", "-o", options, "start"})),
          "pg_ctl start");
  started_ = true;
  // Needs no change of user: trust authentication accepts -U postgres from any system user.
  require(runProgram({bindir_ + "/createdb", "-h", folder_, "-p", "5432", "-U", "postgres", "zanvo"}), "createdb");
}

PostgresCluster::~PostgresCluster() {
  // Should the process die between these steps, the pipe closes without "done" and the watchdog
  // finishes the work.
  stop();
  std::error_code ec;
  fs::remove_all(folder_, ec);
  if (watchdogPipe_ >= 0) {
    // Nothing left to do for the watchdog.
    [[maybe_unused]] ssize_t written = ::write(watchdogPipe_, "done\n", 5);
    ::close(watchdogPipe_);
  }
  if (watchdogPid_ > 0) {
    while (::waitpid(watchdogPid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void PostgresCluster::startWatchdog() {
  // The write end is close-on-exec: no program started later (the postmaster
  // above all) keeps the pipe open after this process is gone.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the watchdog's pipe");
  // After the script come $0, then the folder as $1, which shift drops so that "$@" is the stop
  // command. Passing them as arguments avoids quoting, and rm runs even when the stop fails.
  std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "IFS= read -r word; [ \"$word\" = done ] && exit 0; folder=$1; shift; \"$@\"; rm -rf \"$folder\"",
      "zanvo-pg-watchdog", folder_};
  for (std::string& arg :
       asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"})) {
    argv.push_back(std::move(arg));
  }
  // Pointers are taken only once argv is complete, since a growing vector moves its strings.
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on stdin survives exec while both original ends close, so the shell never holds the
  // write end it waits on.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A blocked mask or ignored signals would otherwise be inherited by the shell.
  sigset_t none;
  sigemptyset(&none);
  sigset_t stopping;
  sigemptyset(&stopping);
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) sigaddset(&stopping, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &stopping);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    throw std::runtime_error(std::string("cannot start the cluster's watchdog: ") + std::strerror(rc));
  }
  watchdogPid_ = pid;
  watchdogPipe_ = fds[1];
}

void PostgresCluster::stop() {
  if (!started_) return;
  // Immediate mode skips the shutdown checkpoint, as the data is about to be deleted.
  runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"}));
  started_ = false;
}

// Fast mode ends sessions but shuts down cleanly, so the data stays. pg_ctl reuses the options of
// the first start.
void PostgresCluster::restart() {
  require(runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/postgres.log", "-m",
                                 "fast", "-w", "-t", "120", "restart"})),
          "pg_ctl restart");
}

std::string PostgresCluster::conninfo(const std::string& user, const std::string& database) const {
  // libpq takes a host that begins with a slash as a socket folder.
  return "host=" + folder_ + " port=5432 user=" + user + " dbname=" + database;
}

// The file's first line is the pid; without the file, pid stays 0.
int PostgresCluster::postmasterPid() const {
  int pid = 0;
  std::ifstream(folder_ + "/data/postmaster.pid") >> pid;
  return pid;
}

std::string PostgresCluster::serverLog() const {
  std::ifstream in(folder_ + "/postgres.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zanvo::testing
