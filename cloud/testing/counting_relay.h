// CountingRelay: a TCP relay on 127.0.0.1 in front of a server on loopback
// that counts the bytes the server sends, so that a test sees what a client
// received on the wire (heads, bodies, every connection). With
// `closeKeptAlive`, a connection that had an answer is closed as its next
// request arrives, unsent: what a client meets when the server closes an
// idle kept-alive connection just as the request leaves.
//
// Thread-safety: bytesFromServer() from any thread; the relay runs threads
// of its own (one per connection) and stops them when it is destroyed.
#ifndef ZANVO_CLOUD_TESTING_COUNTING_RELAY_H_
#define ZANVO_CLOUD_TESTING_COUNTING_RELAY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace zanvo::testing {

class CountingRelay {
 public:
  explicit CountingRelay(int serverPort, bool closeKeptAlive = false);
  ~CountingRelay();
  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  int port() const { return port_; }
  int64_t bytesFromServer() const { return fromServer_.load(); }
  // Requests dropped so (with closeKeptAlive).
  int keptAliveClosed() const { return keptAliveClosed_.load(); }

 private:
  void acceptLoop();
  void relay(int client);

  int serverPort_;
  bool closeKeptAlive_;
  std::atomic<int> keptAliveClosed_{0};
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> fromServer_{0};
  Mutex mu_;
  std::vector<int> sockets_ GUARDED_BY(mu_);
  std::vector<std::thread> threads_ GUARDED_BY(mu_);
  std::thread acceptor_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_COUNTING_RELAY_H_
