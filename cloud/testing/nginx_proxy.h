// A private nginx in front of a zanvo-cloudd on loopback, as an
// administrator would put a TLS proxy there (plain HTTP here), for the
// server's tests and its attack bench: one process (no daemon, no master)
// with its configuration, logs and temporary files in a scratch folder. It
// listens on a free port of 127.0.0.1 and serves the location block that
// PROTOCOL.md gives administrators, word for word but for the server's
// port and `proxy_bind bindAddress`. The destructor kills it.
//
// Thread-safety: one object, used by one thread at a time.
#ifndef ZANVO_CLOUD_TESTING_NGINX_PROXY_H_
#define ZANVO_CLOUD_TESTING_NGINX_PROXY_H_

#include <memory>
#include <string>

namespace zanvo::testing {

class ChildProcess;

class NginxProxy {
 public:
  // Starts nginx; throws std::runtime_error, with its error log, when it
  // does not accept connections within a minute, or when PROTOCOL.md holds
  // no such block. `maxBodySize`, when given, replaces the block's
  // client_max_body_size (an administrator who left nginx's own).
  NginxProxy(const std::string& folder, int serverPort, const std::string& bindAddress,
             const std::string& maxBodySize = "");
  ~NginxProxy();

  int port() const { return port_; }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// The nginx location block of PROTOCOL.md, as it stands there.
std::string documentedNginxBlock();

// A port on 127.0.0.1 that nobody listens on now.
int freeLoopbackPort();

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_NGINX_PROXY_H_
