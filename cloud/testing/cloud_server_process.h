// The zanvo-cloudd program as tests and benchmarks run it: init and useradd
// against a PostgresCluster, and a server process serving as the service
// role on a free loopback port, its log in a file. The destructor stops the
// server with SIGTERM and waits for it.
//
// Thread-safety: one object, used by one thread at a time.
#ifndef ZANVO_CLOUD_TESTING_CLOUD_SERVER_PROCESS_H_
#define ZANVO_CLOUD_TESTING_CLOUD_SERVER_PROCESS_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/account_file.h"
#include "cloud/testing/postgres_cluster.h"

namespace zanvo::testing {

class ChildProcess;

// The path of the built zanvo-cloudd.
std::string cloudServerProgram();

// `zanvo-cloudd init` as the cluster's superuser with `args`; throws
// std::runtime_error with its output when it fails.
void initCloudDatabase(const PostgresCluster& cluster, const std::vector<std::string>& args = {});

// `zanvo-cloudd useradd`, writing the account file into `folder`; the
// account it wrote. Throws when it fails.
CloudAccount addCloudUser(const PostgresCluster& cluster, const std::string& url, const std::string& name,
                          const std::optional<std::string>& recordName, const std::string& folder);

// `name` made unique among the accounts of every test process on the
// cluster: this process's id and a count follow it.
std::string uniqueAccountName(const std::string& name);
// A new account under uniqueAccountName(name), its file in `folder`: its
// token.
std::string newAccountToken(const PostgresCluster& cluster, const std::string& url, const std::string& name,
                            const std::string& folder);

class CloudServerProcess {
 public:
  // `serveArgs` go after "serve --database … --listen 127.0.0.1:0";
  // `wrapper` is a command that runs the server (say, prlimit and its
  // options, ending with "--"), empty for none.
  CloudServerProcess(const PostgresCluster& cluster, std::string logPath, std::vector<std::string> serveArgs = {},
                     std::vector<std::string> wrapper = {});
  ~CloudServerProcess();

  // Starts the server (again); throws when it does not come up.
  void start();
  // SIGKILL, then reaps it.
  void kill();
  // SIGTERM, then waits; its exit status.
  int stop();

  int port() const { return port_; }
  // http://127.0.0.1:<port>, or https:// when it serves TLS.
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const;
  bool running() const { return process_ != nullptr; }
  // Everything the server wrote to its standard error so far.
  std::string log() const;

 private:
  const PostgresCluster& cluster_;
  std::string logPath_;
  std::vector<std::string> serveArgs_;
  std::vector<std::string> wrapper_;
  std::unique_ptr<ChildProcess> process_;
  std::string scheme_ = "http";
  int port_ = 0;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_CLOUD_SERVER_PROCESS_H_
