/*
 * Runs the zanvo-cloudd program as child processes. The init and useradd commands run to their end
 * through runProgram, and a non-zero exit becomes an exception carrying the program's output. A
 * server object instead keeps one long-lived child: start() launches it through a shell and learns
 * scheme and port from the line it prints, and url() is built from those two. process_ is null
 * exactly while no server is held, so stop() and kill() clear it and start() may then be called
 * again.
 */
#include "cloud/testing/cloud_server_process.h"

#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cloud/testing/run_program.h"
#include "engine/testing/child_process.h"

namespace zanvo::testing {

// $ZANVO_CLOUDD_PROGRAM lets a benchmark compare another build of the server.
std::string cloudServerProgram() {
  const char* other = std::getenv("ZANVO_CLOUDD_PROGRAM");
  // A variable that is set but empty counts as unset.
  return other && *other ? other : ZANVO_CLOUDD;
}

void initCloudDatabase(const PostgresCluster& cluster, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {cloudServerProgram(), "init", "--database", cluster.adminConninfo()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = runProgram(argv);
  if (result.exitCode != 0) throw std::runtime_error("zanvo-cloudd init failed:\n" + result.output);
}

CloudAccount addCloudUser(const PostgresCluster& cluster, const std::string& url, const std::string& name,
                          const std::optional<std::string>& recordName, const std::string& folder) {
  // The name is part of the path, so two accounts of one name in the same folder would share a
  // file.
  const std::string file = folder + "/" + name + "-account.json";
  std::vector<std::string> argv = {cloudServerProgram(), "useradd", name, "--output", file, "--url", url,
                                   "--database", cluster.adminConninfo()};
  if (recordName) argv.insert(argv.end(), {"--record-name", *recordName});
  auto result = runProgram(argv);
  if (result.exitCode != 0) throw std::runtime_error("zanvo-cloudd useradd failed:\n" + result.output);
  auto account = readAccountFile(file);
  if (!account) throw std::runtime_error("cannot read the account file: " + account.error().message);
  return *account;
}

std::string uniqueAccountName(const std::string& name) {
  // The process id separates test processes and the count separates calls within one: "bob" in
  // process 412 becomes "bob-412-1", then "bob-412-2".
  static std::atomic<int> made = 0;
  return name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

std::string newAccountToken(const PostgresCluster& cluster, const std::string& url, const std::string& name,
                            const std::string& folder) {
  return addCloudUser(cluster, url, uniqueAccountName(name), std::nullopt, folder).token;
}

CloudServerProcess::CloudServerProcess(const PostgresCluster& cluster, std::string logPath,
                                       std::vector<std::string> serveArgs, std::vector<std::string> wrapper)
    : cluster_(cluster), logPath_(std::move(logPath)), serveArgs_(std::move(serveArgs)), wrapper_(std::move(wrapper)) {
  start();
}

CloudServerProcess::~CloudServerProcess() {
  if (process_) stop();
}

void CloudServerProcess::start() {
  if (process_) throw std::logic_error("the server runs already");
  // The shell only sends standard error to the log and then becomes the server.
  std::vector<std::string> args = {"-c", "log=$1; shift; exec \"$@\" 2>>\"$log\"", "sh", logPath_};
  // In the shell's arguments "sh" is $0 and the log path $1, so after the shift "$@" is the
  // wrapper, if there is one, and the server command. Because of exec the child keeps its pid, so
  // signals don't stop at a shell. The log is opened for appending, so a restart keeps what the
  // earlier run wrote.
  args.insert(args.end(), wrapper_.begin(), wrapper_.end());
  // Port 0 lets the kernel pick a free port; the real one comes from the line read below.
  args.insert(args.end(), {cloudServerProgram(), "serve", "--database", cluster_.serviceConninfo(), "--listen",
                           "127.0.0.1:0"});
  args.insert(args.end(), serveArgs_.begin(), serveArgs_.end());
  // Uploads go beside the log, in the caller's scratch folder.
  if (std::find(serveArgs_.begin(), serveArgs_.end(), "--upload-folder") == serveArgs_.end()) {
    // A log at "/tmp/x/server.log" gives "/tmp/x"; a bare file name gives the current folder.
    const auto slash = logPath_.rfind('/');
    args.insert(args.end(), {"--upload-folder", slash == std::string::npos ? "." : logPath_.substr(0, slash)});
  }
  process_ = std::make_unique<ChildProcess>("/bin/sh", args);
  auto line = process_->readLine(std::chrono::seconds(60));
  std::string prefix;
  for (std::string scheme : {"http", "https"}) {
    // The "://" after the scheme keeps the "http" candidate from matching an https line.
    const std::string candidate = "zanvo-cloudd: listening on " + scheme + "://127.0.0.1:";
    if (line && line->rfind(candidate, 0) == 0) {
      prefix = candidate;
      scheme_ = scheme;
    }
  }
  if (prefix.empty()) {
    // Cleared before the throw, so that running() is false and a later start() isn't refused.
    process_.reset();
    throw std::runtime_error("zanvo-cloudd did not start:\n" + log());
  }
  port_ = std::stoi(line->substr(prefix.size()));
}

void CloudServerProcess::kill() {
  if (!process_) return;
  process_->kill();
  process_.reset();
}

int CloudServerProcess::stop() {
  if (!process_) return -1;
  ::kill(process_->pid(), SIGTERM);
  const int status = process_->wait();
  process_.reset();
  return status;
}

pid_t CloudServerProcess::pid() const { return process_ ? process_->pid() : -1; }

std::string CloudServerProcess::log() const {
  std::ifstream in(logPath_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zanvo::testing
