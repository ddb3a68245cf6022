#include "platform/console_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mutex.h"

namespace zanvo {
namespace {

// The terminal's standard output once the console went to the log or
// nowhere; -1 before.
std::atomic<int> terminalFd{-1};
Mutex tellMu;

void writeToTerminal(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool routeConsoleToSystemLog(std::string* why) {
  const char* configured = std::getenv(kSyslogSocketVariable);
  const std::string path = configured && *configured ? configured : kSyslogSocket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    if (why) *why = "the syslog socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (log < 0) {
    if (why) *why = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  if (::connect(log, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (why) *why = "no system log answers at " + path + ": " + std::strerror(errno);
    ::close(log);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int terminal = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminal < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) {
    if (why) *why = std::string("cannot redirect the console: ") + std::strerror(errno);
    if (terminal >= 0) {
      ::dup2(terminal, STDOUT_FILENO);
      ::close(terminal);
    }
    ::close(log);
    return false;
  }
  ::close(log);
  // One message per line.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  terminalFd.store(terminal);
  return true;
}

bool dropConsoleOutput(std::string* why) {
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) {
    if (why) *why = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return false;
  }
  std::fflush(stdout);
  const int terminal = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminal < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0) {
    if (why) *why = std::string("cannot redirect the console: ") + std::strerror(errno);
    if (terminal >= 0) ::close(terminal);
    ::close(nowhere);
    return false;
  }
  ::close(nowhere);
  terminalFd.store(terminal);
  return true;
}

void tellUser(const std::string& line) {
  MutexLock lock(tellMu);
  const int terminal = terminalFd.load();
  if (terminal >= 0) writeToTerminal(terminal, line + "\n");
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace zanvo
