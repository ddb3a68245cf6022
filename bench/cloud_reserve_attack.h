// Many light accounts against the answer reserve, for cloud_attack_bench:
// each of `readers` accounts reads three downloads of an 8 MiB asset just
// over the server's pace (34 KB/s), each under a sixteenth of the answer
// budget so that each may use the reserve; meanwhile an account that holds
// nothing does what every user does first, one step after another: lists
// the exchange, fetches a backup, downloads a small file.
//
// Thread-safety: prepare, then run, from one thread; each call runs its own
// threads.
#ifndef ZANVO_BENCH_CLOUD_RESERVE_ATTACK_H_
#define ZANVO_BENCH_CLOUD_RESERVE_ATTACK_H_

#include <atomic>
#include <string>

#include "cloud/testing/postgres_cluster.h"

namespace zanvo::bench {

// Makes the reading accounts and the newcomer, and shares the 8 MiB asset
// and a record with a 1 MiB file (accounts in `cluster`, their files in
// `folder`).
void prepareLightAccounts(int port, const testing::PostgresCluster& cluster, const std::string& folder, int readers);

// Runs the readers (from 127.0.1.x, again as each download ends) and the
// newcomer (from 127.0.0.9) for `seconds` or until `stop`: what the readers
// got, and the newcomer's answers and times for each step.
std::string lightAccounts(int port, int seconds, const std::atomic<bool>& stop);

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_RESERVE_ATTACK_H_
