// GivingUpProxy: an HTTP proxy on 127.0.0.1 in front of a server on
// loopback that passes each request on and its answer back, except that
// while `givesUp` is set it answers 504 to every save the server stored: what
// a client meets behind a proxy that gave up waiting for a slow server.
//
// Thread-safety: saves() and givesUp from any thread; the proxy serves on
// threads of its own and stops them when it is destroyed.
#ifndef ZANVO_CLOUD_TESTING_GIVING_UP_PROXY_H_
#define ZANVO_CLOUD_TESTING_GIVING_UP_PROXY_H_

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace zanvo::testing {

class GivingUpProxy {
 public:
  explicit GivingUpProxy(int serverPort);
  ~GivingUpProxy();
  GivingUpProxy(const GivingUpProxy&) = delete;
  GivingUpProxy& operator=(const GivingUpProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Saves the server stored, answered 504 or not.
  int saves() const { return saves_; }

  std::atomic<bool> givesUp{true};

 private:
  struct Server;

  int serverPort_;
  std::unique_ptr<Server> server_;
  std::atomic<int> saves_{0};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_GIVING_UP_PROXY_H_
