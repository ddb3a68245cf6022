// An HTTP client of one account for the cloud benches, on loopback: bounded
// waits, so that a bench that meets a stuck server ends instead of hanging.
#ifndef ZANVO_BENCH_CLOUD_BENCH_CLIENT_H_
#define ZANVO_BENCH_CLOUD_BENCH_CLIENT_H_

#include <httplib.h>

#include <string>

namespace zanvo::bench {

inline httplib::Client accountClient(int port, const std::string& token) {
  httplib::Client http("127.0.0.1", port);
  http.set_bearer_token_auth(token);
  http.set_connection_timeout(15);
  http.set_read_timeout(60);
  return http;
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_BENCH_CLIENT_H_
