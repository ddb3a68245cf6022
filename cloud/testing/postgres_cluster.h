// PostgresCluster: a PostgreSQL cluster of its own for a test program or a
// benchmark, made with initdb in a fresh folder below the temporary folder,
// listening only on a Unix socket in that folder, and stopped and removed
// when the object dies. initdb and pg_ctl come from `pg_config --bindir`, so
// a cluster that the system runs does not matter. As root the cluster runs
// as the user postgres (runuser), since PostgreSQL refuses to run as root.
// However the process ends (a crash, an abort, a kill at a test's time
// limit), a watchdog of the cluster's own stops the server and removes the
// folder: a shell in a session of its own (so that killing the test's
// process group spares it) waits on a pipe whose only writer is this
// process, and acts when the pipe closes without the word "done".
// Clusters left behind all the same (a machine that went down) are stopped
// by the next cluster made.
//
// The constructor throws std::runtime_error when no cluster can be made:
// tests then fail, they never skip.
//
// Thread-safety: one object, used by one thread at a time.
#ifndef ZANVO_CLOUD_TESTING_POSTGRES_CLUSTER_H_
#define ZANVO_CLOUD_TESTING_POSTGRES_CLUSTER_H_

#include <string>
#include <vector>

namespace zanvo::testing {

class PostgresCluster {
 public:
  // `settings` are extra server settings ("fsync=off", ...).
  explicit PostgresCluster(const std::vector<std::string>& settings = {"fsync=off"});
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  const std::string& folder() const { return folder_; }
  // The watchdog's process (a child of this process).
  int watchdogPid() const { return watchdogPid_; }
  // The running server's process (a restart changes it), or 0.
  int postmasterPid() const;
  // libpq connection strings over the cluster's socket.
  std::string conninfo(const std::string& user, const std::string& database) const;
  // The superuser's, for the database "zanvo" (made by the constructor).
  std::string adminConninfo() const { return conninfo("postgres", "zanvo"); }
  std::string serviceConninfo() const { return conninfo("zanvo_service", "zanvo"); }
  // What the server wrote to its log so far.
  std::string serverLog() const;
  // Stops the server (ending every session) and starts it again; throws
  // when it does not come back.
  void restart();

 private:
  std::vector<std::string> asPostgres(std::vector<std::string> argv) const;
  void startWatchdog();
  void stop();

  std::string bindir_;
  std::string folder_;
  bool started_ = false;
  int watchdogPid_ = -1;
  int watchdogPipe_ = -1;  // the write end
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_POSTGRES_CLUSTER_H_
