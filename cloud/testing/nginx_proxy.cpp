/*
 * Runs nginx with the location block that administrators are told to use. The constructor picks a
 * port, cuts the block out of PROTOCOL.md, points it at the server, wraps it in a full
 * configuration inside the folder and starts nginx as a child. It then polls the port, so a
 * finished constructor means that nginx accepts connections; each failure on the way throws.
 */
#include "cloud/testing/nginx_proxy.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cloud/testing/loopback.h"
#include "engine/testing/child_process.h"
#include "engine/testing/test_env.h"

namespace zanvo::testing {

// Binding to port 0, as the zeroed address asks, lets the kernel choose an unused port, which
// getsockname reads back. Returns 0 when any step fails.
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

std::string documentedNginxBlock() {
  std::istringstream document(readFile(std::string(ZANVO_SOURCE_DIR) + "/cloud/PROTOCOL.md"));
  std::string block;
  std::string indent;
  for (std::string line; std::getline(document, line);) {
    const size_t start = line.find("location / {");
    // Only spaces may stand before the opening line, so a mention within a sentence does not start
    // the block.
    if (block.empty() && start != std::string::npos && line.find_first_not_of(' ') == start) {
      indent = line.substr(0, start);
      block = "location / {\n";
      continue;
    }
    if (block.empty()) continue;
    if (line.rfind(indent, 0) != 0) break;  // a block ends where its indent does
    // With an indent of four spaces, a line indented by eight keeps four.
    block += line.substr(indent.size()) + "\n";
    if (line == indent + "}") return block;
  }
  throw std::runtime_error("PROTOCOL.md holds no whole nginx location block");
}

NginxProxy::NginxProxy(const std::string& folder, int serverPort, const std::string& bindAddress,
                       const std::string& maxBodySize)
    : port_(freeLoopbackPort()) {
  std::string block = documentedNginxBlock();
  auto replace = [&block](const std::string& what, const std::string& with) {
    const size_t at = block.find(what);
    if (at == std::string::npos) throw std::runtime_error("PROTOCOL.md's nginx block has no " + what);
    // Replaces from the directive's name through its first semicolon: with the name at 10 and the
    // semicolon at 40, 31 characters go.
    block.replace(at, block.find(';', at) + 1 - at, with);
  };
  // proxy_bind makes nginx connect from bindAddress, which the server then sees as its peer.
  replace("proxy_pass ", "proxy_pass http://127.0.0.1:" + std::to_string(serverPort) + ";\n    proxy_bind " +
                             bindAddress + ";");
  if (!maxBodySize.empty()) replace("client_max_body_size ", "client_max_body_size " + maxBodySize + ";");
  std::filesystem::create_directories(folder);
  const std::string conf = folder + "/nginx.conf";
  const std::string errors = folder + "/error.log";
  // Without daemon and master, the process started below is the one that serves. The temporary
  // stream closes at the end of this statement, so the file is complete before nginx reads it.
  std::ofstream(conf) << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\nerror_log " << errors
                      << " warn;\nevents { worker_connections 8192; }\n"
                      << "http {\n  access_log off;\n"
                      << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
                      << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
                      << "  scgi_temp_path " << folder << "/scgi;\n"
                      << "  server {\n    listen 127.0.0.1:" << port_ << ";\n" << block << "  }\n}\n";
  // With -e, errors met before the configuration is read also reach the file that the exception
  // quotes.
  process_ = std::make_unique<ChildProcess>("/usr/sbin/nginx",
                                            std::vector<std::string>{"-p", folder + "/", "-c", conf, "-e", errors});
  // Up once it accepts a connection.
  for (int i = 0; i < 1200; ++i) {
    const int fd = connectLoopback(port_);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    // 1200 rounds of 50 ms make 60 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("nginx did not come up: " + readFile(errors));
}

// Defined here because unique_ptr needs the complete ChildProcess to delete it.
NginxProxy::~NginxProxy() = default;

}  // namespace zanvo::testing
