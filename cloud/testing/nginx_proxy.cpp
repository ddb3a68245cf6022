#include "cloud/testing/nginx_proxy.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cloud/testing/loopback.h"
#include "engine/testing/child_process.h"
#include "engine/testing/test_env.h"

namespace zanvo::testing {

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

NginxProxy::NginxProxy(const std::string& folder, int serverPort, const std::string& bindAddress)
    : port_(freeLoopbackPort()) {
  std::filesystem::create_directories(folder);
  const std::string conf = folder + "/nginx.conf";
  const std::string errors = folder + "/error.log";
  std::ofstream(conf) << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\nerror_log " << errors
                      << " warn;\nevents { worker_connections 8192; }\n"
                      << "http {\n  access_log off;\n"
                      << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
                      << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
                      << "  scgi_temp_path " << folder << "/scgi;\n"
                      << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    client_max_body_size 0;\n"
                      << "    location / {\n      proxy_pass http://127.0.0.1:" << serverPort << ";\n"
                      << "      proxy_bind " << bindAddress << ";\n      proxy_http_version 1.1;\n"
                      << "      proxy_set_header Connection \"\";\n"
                      << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                      << "      proxy_request_buffering off;\n      proxy_buffering off;\n    }\n  }\n}\n";
  process_ = std::make_unique<ChildProcess>("/usr/sbin/nginx",
                                            std::vector<std::string>{"-p", folder + "/", "-c", conf, "-e", errors});
  // Up once it accepts a connection.
  for (int i = 0; i < 1200; ++i) {
    const int fd = connectLoopback(port_);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("nginx did not come up: " + readFile(errors));
}

NginxProxy::~NginxProxy() = default;

}  // namespace zanvo::testing
