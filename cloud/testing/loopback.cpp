/*
 * Speaks HTTP/1.1 over plain sockets and reads memory figures from /proc. The connect functions
 * share one helper and differ in source address, send timeout and receive buffer; the caller owns
 * the descriptor they return. Requests go out through sendAll and their answers come back through
 * readAnswerHead, while the paced functions keep to a schedule counted from their start, so delays
 * don't add up.
 */
#include "cloud/testing/loopback.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace zanvo::testing {

namespace {

int open(const char* source, int port, int sendTimeoutSeconds, int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before connect, because the receive window is negotiated during the handshake.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (source) {
    // The port is chosen at connect, where the kernel may reuse a port
    // whose earlier connection is in TIME_WAIT: churning from one address
    // would otherwise run out of ports after some 28,000 connections a
    // minute, sooner the faster the machine.
    const int late = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (sendTimeoutSeconds > 0) {
    timeval timeout{sendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  return fd;
}

// A kB figure of /proc/<pid>/<file>, or -1.
int64_t procKb(pid_t pid, const char* file, const char* field) {
  // A process that is gone makes the first getline fail, which ends in -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  const size_t length = std::strlen(field);
  std::string line;
  while (std::getline(in, line)) {
    // atoll skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120. It reads
    // unitless fields such as "PPid:" as well.
    if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length);
  }
  return -1;
}

}  // namespace

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes, so the loop goes on with the rest. A send timeout
    // shows as an error other than EINTR and returns false.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

AnswerHead readAnswerHead(int fd) {
  std::string bytes;
  char chunk[4096];
  // One deadline covers the whole answer, so a server that trickles bytes can't extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t headEnd = std::string::npos;
  size_t length = 0;
  while (true) {
    if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
      // The 16 skipped characters are "Content-Length: ". When it isn't found, npos is not below
      // headEnd, so the length is 0, as it is for a match inside the body.
      const auto at = bytes.find("Content-Length: ");
      length = at < headEnd ? std::stoul(bytes.substr(at + 16)) : 0;
    }
    // The answer is complete once the head, its four-byte end and the body are there. The status
    // is the three digits after "HTTP/1.1 ", at offset 9. The head keeps its last CRLF, so that
    // every header line ends in one.
    if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length)
      return {std::stoi(bytes.substr(9, 3)), bytes.substr(0, headEnd + 2)};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd wait{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, left) != 1) return {};
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

int readStatus(int fd) { return readAnswerHead(fd).status; }

int ask(int fd, std::string_view request) { return fd >= 0 && sendAll(fd, request) ? readStatus(fd) : 0; }

AnswerHead askForHead(int fd, std::string_view request) {
  return fd >= 0 && sendAll(fd, request) ? readAnswerHead(fd) : AnswerHead{};
}

bool isLookupThrottle(const AnswerHead& answer) {
  std::string head = answer.head;
  // Header names are case-insensitive, so the head is lowered first. The CRLFs on both sides make
  // the match a whole line: "retry-after: 50" doesn't pass.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer.status == 503 && head.find("\r\nretry-after: 5\r\n") != std::string::npos;
}

std::string accountRequest(const std::string& token, const std::string& extra) {
  // The last CRLF is the blank line that ends the head, which is why `extra` must end its own
  // lines.
  return "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n" + extra + "\r\n";
}

ReadToClose readToClose(int fd, int seconds) { return readPaced(fd, 0, seconds); }

int connectLoopback(int port, int sendTimeoutSeconds) { return open(nullptr, port, sendTimeoutSeconds, 0); }

int connectLoopbackFrom(const char* source, int port, int sendTimeoutSeconds) {
  return open(source, port, sendTimeoutSeconds, 0);
}

int connectSlowReader(int port, const char* source) { return open(source, port, 0, 4096); }

int connectPacedReader(int port, const char* source) { return open(source, port, 0, 64 * 1024); }

ReadToClose readPaced(int fd, int64_t bytesPerSecond, int seconds) {
  using Clock = std::chrono::steady_clock;
  ReadToClose read;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(seconds);
  char buffer[8192];
  for (;;) {
    // The next read waits until the bytes read so far are due (no pace: at once).
    if (bytesPerSecond > 0) {
      // With 10,000 bytes read at 5,000 a second, the next read waits until 2 s after the start.
      const auto due =
          start + std::chrono::microseconds(static_cast<int64_t>(read.bytes.size()) * 1000000 / bytesPerSecond);
      // Nothing more is due in time, so it returns at once with `closed` still false rather than
      // sleep to the deadline.
      if (due >= deadline) return read;
      std::this_thread::sleep_until(due);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return read;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return read;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Any other error leaves `closed` false, as a wait that ran out does.
      read.closed = n == 0 || errno == ECONNRESET;
      return read;
    }
    read.bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool sendPaced(int fd, std::string_view bytes, int64_t bytesPerSecond, size_t stallAfter, int stallMillis) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  size_t sent = 0;
  // Without a stall time the pause counts as already taken.
  bool stalled = stallMillis <= 0;
  while (sent < bytes.size()) {
    if (!stalled && sent >= stallAfter) {
      std::this_thread::sleep_for(std::chrono::milliseconds(stallMillis));
      // Moving the start by the pause keeps the pace afterwards; otherwise the bytes that fell due
      // during the stall would go out in a burst.
      start += std::chrono::milliseconds(stallMillis);
      stalled = true;
    }
    // `bytesPerSecond` must be above 0 here, since it divides; 0 doesn't mean unpaced as it does
    // in readPaced.
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(sent) * 1000000 / bytesPerSecond));
    size_t piece = std::min<size_t>(4096, bytes.size() - sent);
    // Cuts the piece so that the pause falls exactly at `stallAfter`: for 5,000, full sends of
    // 4,096 and 904 bytes come before it. The piece can't be 0, as `sent` is still below
    // `stallAfter`.
    if (!stalled) piece = std::min(piece, stallAfter - sent);
    const ssize_t n = ::send(fd, bytes.data() + sent, piece, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int64_t processStatusKb(pid_t pid, const char* field) { return procKb(pid, "status", field); }

ProcessFamilyMemory processFamilyMemory(pid_t root) {
  ProcessFamilyMemory memory;
  DIR* proc = root > 0 ? ::opendir("/proc") : nullptr;
  if (!proc) return memory;
  // A process that ends meanwhile counts nothing.
  const auto kb = [](pid_t pid, const char* file, const char* field) {
    return std::max<int64_t>(0, procKb(pid, file, field));
  };
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    // Names that aren't numbers, such as "self", give 0 and are skipped. Only direct children of
    // `root` count, not their children.
    if (pid <= 0 || (pid != root && processStatusKb(pid, "PPid:") != root)) continue;
    memory.pssKb += kb(pid, "smaps_rollup", "Pss:");
    memory.rssKb += kb(pid, "status", "VmRSS:");
    memory.anonKb += kb(pid, "status", "RssAnon:");
    ++memory.processes;
  }
  ::closedir(proc);
  return memory;
}

bool resetPeakMemory(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  // Writing 5 to clear_refs resets VmHWM to the present resident size. The flush makes the write
  // happen now, so that a refusal shows in the stream's state.
  clear << "5\n";
  clear.flush();
  return static_cast<bool>(clear);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang may answer through __has_feature instead.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

ServerPeakMemory::ServerPeakMemory(pid_t pid) : pid_(pid) {
  // In the normal build idleKb_ stays 0, so kb() is the plain VmHWM.
  if (kAddressSanitizer && resetPeakMemory(pid)) idleKb_ = processStatusKb(pid, "VmHWM:");
}

int64_t ServerPeakMemory::kb() const {
  const int64_t peak = processStatusKb(pid_, "VmHWM:");
  // A missing process stays -1 instead of having the idle size taken from it. With an idle size of
  // 300,000 kB and a peak of 345,000 kB the result is 45,000.
  return peak < 0 ? peak : peak - idleKb_;
}

std::string ServerPeakMemory::describe() const {
  // The figures are read again at this call, so they may differ from those behind an earlier kb().
  return "server VmHWM " + std::to_string(processStatusKb(pid_, "VmHWM:")) + " kB, VmRSS " +
         std::to_string(processStatusKb(pid_, "VmRSS:")) + " kB" +
         (kAddressSanitizer ? ", idle size under AddressSanitizer " + std::to_string(idleKb_) + " kB" : "");
}

}  // namespace zanvo::testing
