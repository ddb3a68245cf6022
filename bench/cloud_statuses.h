// What the cloud attack benches read of an answer: its status alone, and a
// tally of the statuses an attack met.
#ifndef ZANVO_BENCH_CLOUD_STATUSES_H_
#define ZANVO_BENCH_CLOUD_STATUSES_H_

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "base/mutex.h"

namespace zanvo::bench {

// Answers by status (0: none, -1: no connection). Thread-safe.
class Statuses {
 public:
  void add(int status) {
    MutexLock lock(mu_);
    ++counts_[status];
  }
  std::string text() const {
    MutexLock lock(mu_);
    std::string out;
    for (auto [status, times] : counts_) out += (out.empty() ? "" : ", ") + std::to_string(status) + " x" + std::to_string(times);
    return out.empty() ? "none" : out;
  }

 private:
  mutable Mutex mu_;
  std::map<int, int> counts_ GUARDED_BY(mu_);
};

// The status of the answer that `fd` starts to receive within `seconds`,
// reading no more than its status line; 0 when none comes.
inline int readStatus(int fd, int seconds) {
  char head[13] = {};  // a status line's first 12 bytes, ended
  size_t got = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (got < 12 && std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, head + got, 12 - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < 12 || std::string(head, 9) != "HTTP/1.1 ") return 0;
  return std::atoi(head + 9);
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_STATUSES_H_
