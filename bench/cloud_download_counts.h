// Many accounts downloading the same shared tables at once, as the settings
// program downloads, for cloud_attack_bench: whether the server counts each
// account's download once, and what a download takes meanwhile.
//
// Thread-safety: prepare, then run, from one thread; each call runs its own
// threads.
#ifndef ZANVO_BENCH_CLOUD_DOWNLOAD_COUNTS_H_
#define ZANVO_BENCH_CLOUD_DOWNLOAD_COUNTS_H_

#include <atomic>
#include <string>

#include "cloud/testing/postgres_cluster.h"

namespace zanvo::bench {

// Makes `accounts` downloading accounts, and one more that shares `tables`
// public tables with a file of 4 KB each, through the server on `port`
// (accounts are made in `cluster`, their files in `folder`).
void prepareSharedDownloads(int port, const testing::PostgresCluster& cluster, const std::string& folder, int accounts,
                            int tables);

// Rounds (until `stop`, at most 20) in which every account lists the tables,
// and when all have listed, downloads each in turn, all at once: the record,
// its file, then DownloadTimes alone as the count it listed plus one. The
// counts the tables hold after the first round and after the last, and
// the time a download took.
std::string sharedDownloads(int port, const std::atomic<bool>& stop);

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_DOWNLOAD_COUNTS_H_
