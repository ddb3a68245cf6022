// Raw connections to a server on loopback and a look at a process's memory,
// for the server's tests and its load bench, which speak HTTP byte by byte.
//
// Thread-safety: stateless; callable from any thread.
#ifndef ZANVO_CLOUD_TESTING_LOOPBACK_H_
#define ZANVO_CLOUD_TESTING_LOOPBACK_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zanvo::testing {

// A TCP connection to 127.0.0.1:`port` (close-on-exec), or -1. With
// `sendTimeoutSeconds` (0: none) a send to a server that stops reading
// waits that long at most.
int connectLoopback(int port, int sendTimeoutSeconds = 2);
// The same from another loopback address (127.0.0.2 and so on), as a
// client on another computer would come.
int connectLoopbackFrom(const char* source, int port, int sendTimeoutSeconds = 2);
// A connection whose receive buffer is small (4 KiB), so that what the
// server sends waits in the server, as for a client that reads nothing.
int connectSlowReader(int port, const char* source = nullptr);

// Sends all of `bytes` (no SIGPIPE); false when the connection ended or a
// send waited past the socket's send timeout.
bool sendAll(int fd, std::string_view bytes);

// The status of the next answer on `fd` (its body read too), or 0 when the
// connection ended first or nothing came within 30 s.
int readStatus(int fd);

// A request on `fd`: the answer's status, 0 when none came (or `fd` < 0).
int ask(int fd, std::string_view request);

// The next answer on `fd` as readStatus reads it, with its head (status
// line and header lines); status 0 and no head when none came.
struct AnswerHead {
  int status = 0;
  std::string head;
};
AnswerHead readAnswerHead(int fd);
AnswerHead askForHead(int fd, std::string_view request);
// Whether `answer` is the failed lookups' throttle turning a lookup away
// (503 with Retry-After: 5), not a 503 for a busy share or the database.
bool isLookupThrottle(const AnswerHead& answer);

// GET /v1/account with `token`; `extra` holds more header lines, each
// ending in CRLF.
std::string accountRequest(const std::string& token, const std::string& extra = "");

// What the server sent on `fd` until it closed the connection (an orderly
// close or a reset), and whether it did: a server that keeps the
// connection open for `seconds` leaves `closed` false, so a wait that ran
// out never passes for a close.
struct ReadToClose {
  std::string bytes;
  bool closed = false;
};
ReadToClose readToClose(int fd, int seconds = 30);

// A connection whose receive buffer is modest (64 KiB), for a client that
// reads at a pace of its own: what it took is what it read, give or take
// that buffer.
int connectPacedReader(int port, const char* source = nullptr);
// Reads as readToClose does, but at about `bytesPerSecond` (a slow link),
// or until `seconds` pass; 0 reads as fast as the bytes come.
ReadToClose readPaced(int fd, int64_t bytesPerSecond, int seconds);
// Sends `bytes` at about `bytesPerSecond`, and, once `stallAfter` of them
// are out, sends nothing for `stallMillis`; false when the connection
// ended first.
bool sendPaced(int fd, std::string_view bytes, int64_t bytesPerSecond, size_t stallAfter = 0, int stallMillis = 0);

// A kB figure of /proc/<pid>/status, `field` with its colon ("VmHWM:",
// "VmRSS:"); -1 when the process or the field is missing.
int64_t processStatusKb(pid_t pid, const char* field);
// Starts the process's peak resident memory (VmHWM) again from its present
// size; false when the kernel refused.
bool resetPeakMemory(pid_t pid);

// The memory of process `root` and of its children, summed (a PostgreSQL
// cluster: its postmaster and backends). PSS counts shared memory once;
// RSS counts it in every process that touched it.
struct ProcessFamilyMemory {
  int64_t pssKb = 0, rssKb = 0, anonKb = 0;  // anon: private anonymous RSS
  int processes = 0;
};
ProcessFamilyMemory processFamilyMemory(pid_t root);

// The peak memory a server took for what a test sent it, in kB, from the
// moment the watch is made. In the normal build it is the server's peak
// resident size since it started (VmHWM), the figure a bound means. Under
// AddressSanitizer (the server is built as the test is) most of a
// process's resident size is the sanitizer's: shadow memory, redzones and a
// quarantine that keeps up to 256 MB of freed blocks resident. There the
// peak is started again from the server's size when the watch is made, and
// the figure is its growth above that idle size.
class ServerPeakMemory {
 public:
  explicit ServerPeakMemory(pid_t pid);
  int64_t kb() const;
  // The figures behind kb(), for a failure's message.
  std::string describe() const;

 private:
  pid_t pid_;
  int64_t idleKb_ = 0;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_LOOPBACK_H_
