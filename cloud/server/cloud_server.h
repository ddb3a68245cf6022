// CloudServer: the HTTP side of zanvo-cloudd (PROTOCOL.md) on cpp-httplib.
// Before a request body is read it checks, in this order: that a body has a
// Content-Length (411), that it is within the route's limit (413, the
// connection then closes with the body unread), and the bearer token (401);
// only then does the route decode the body. Every answer is JSON except an
// asset's bytes. One log line a request (time, peer, method, path, status,
// user, milliseconds); no token, hash or body is ever logged.
//
// Thread-safety: run() blocks on the calling thread and serves on a thread
// pool; stop() may be called from any thread.
#ifndef ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_
#define ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_

#include <memory>
#include <ostream>
#include <string>

#include "cloud/cloud_error.h"
#include "cloud/server/pg_store.h"

namespace zanvo {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8742;  // 0: any free port
  std::string tlsCertificate;  // PEM files; both or neither
  std::string tlsKey;
  // cpp-httplib gives each connection a thread while it lives, idle
  // keep-alive time included, so there are many and the wait is short.
  int threads = 64;
  int keepAliveSeconds = 2;
  int64_t maxJsonBytes = 2 << 20;
};

// Whether `host` names a loopback address.
bool isLoopbackHost(const std::string& host);

class CloudServer {
 public:
  CloudServer(PgCloudStore& store, ServerOptions options, std::ostream& log);
  ~CloudServer();

  // Binds the address; the port it got. Plain HTTP only on loopback.
  CloudResult<int> bind();
  // Serves until stop().
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_
