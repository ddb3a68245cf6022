#include "cloud/testing/postgres_cluster.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cloud/testing/run_program.h"

namespace zanvo::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "zanvo-pg-";

bool isRoot() { return ::geteuid() == 0; }

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void require(const ProgramResult& result, const std::string& what) {
  if (result.exitCode != 0) throw std::runtime_error(what + " failed:\n" + result.output);
}

}  // namespace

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
    if (!(owner >> pid) || pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", (it->path() / "data").string(), "-m", "immediate", "-w", "stop"}));
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }

  std::string pattern = (temp / (std::string(kPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder below " + temp.string());
  folder_ = pattern;
  std::ofstream(folder_ + "/owner") << ::getpid() << "\n";
  if (isRoot()) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) throw std::runtime_error("there is no user postgres to run the cluster as");
    if (::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::runtime_error("cannot give " + folder_ + " to postgres");
  }
  ::chmod(folder_.c_str(), 0700);

  require(runProgram(asPostgres({bindir_ + "/initdb", "-D", folder_ + "/data", "-U", "postgres", "-A", "trust", "-E",
                                 "UTF8", "--locale=C", "--no-sync"})),
          "initdb");
  std::string options = "-k " + folder_ + " -p 5432 -c listen_addresses=";
  for (const std::string& setting : settings) options += " -c " + setting;
  require(runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/postgres.log", "-w",
                                 "-t", "120", "-o", options, "start"})),
          "pg_ctl start");
  started_ = true;
  require(runProgram({bindir_ + "/createdb", "-h", folder_, "-p", "5432", "-U", "postgres", "zanvo"}), "createdb");
}

PostgresCluster::~PostgresCluster() {
  stop();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void PostgresCluster::stop() {
  if (!started_) return;
  runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"}));
  started_ = false;
}

void PostgresCluster::restart() {
  require(runProgram(asPostgres({bindir_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/postgres.log", "-m",
                                 "fast", "-w", "-t", "120", "restart"})),
          "pg_ctl restart");
}

std::string PostgresCluster::conninfo(const std::string& user, const std::string& database) const {
  return "host=" + folder_ + " port=5432 user=" + user + " dbname=" + database;
}

std::string PostgresCluster::serverLog() const {
  std::ifstream in(folder_ + "/postgres.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zanvo::testing
