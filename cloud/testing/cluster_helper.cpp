// The process that the cluster's watchdog test starts and ends badly:
//   cloud_cluster_helper
// makes a PostgreSQL cluster, writes one line "<folder> <postmaster pid>
// <watchdog pid>", then aborts at the first line it reads (or is killed
// before): the cluster is never stopped by its object.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cloud/testing/postgres_cluster.h"

int main() {
  // An abort here is the test, not a fault worth a core file.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  zanvo::testing::PostgresCluster cluster;
  std::cout << cluster.folder() << ' ' << cluster.postmasterPid() << ' ' << cluster.watchdogPid() << std::endl;
  std::string line;
  std::getline(std::cin, line);
  std::abort();
}
