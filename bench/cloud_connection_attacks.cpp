/*
 * Holds many connections open against a server on loopback and tallies what comes back, for three
 * kinds of load that differ only in what they send and when. The shared loop splits the
 * connections over a few worker threads, and each worker owns its connections outright, so only
 * the final tally needs a lock. A worker alternates between a pass that opens missing connections
 * or sends what is due and a short poll that collects answers and closures. Each public function
 * supplies three callbacks (open, send what is due, react to an answer), blocks until stop is set
 * and the workers have joined, then returns a line of text.
 */
#include "bench/cloud_connection_attacks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "cloud/testing/loopback.h"

namespace zanvo::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Connections driven by one thread until stop: each is opened by `open`,
// gets `next` when it may send (now or later), and hears of what arrived.
struct Connection {
  // Below zero means not connected: the next pass opens it again, and poll ignores the entry
  // meanwhile.
  int fd = -1;
  std::string bytes;  // what arrived and is not yet an answer
  // The default is the clock's epoch, so a connection without a time set is due on the next pass.
  Clock::time_point due;
  // While true the loop sends nothing on the connection. Only keptAlive sets it; the slow senders
  // leave it false and are paced by the due time alone.
  bool waiting = false;  // for an answer
  // keptAlive stores the connection's index here, so that a later request picks the same token as
  // the first.
  int sent = 0;          // of its slow head or body
};

// Totals over the workers of one run. Each worker counts in its own variables and adds them once,
// at its end, so the lock is hardly contended and never slows the sending.
struct Tally {
  std::mutex mu;
  std::map<int, int> answers;  // by status
  int closed = 0;              // by the server
  int refused = 0;             // connects that failed
  void add(const std::map<int, int>& a, int c, int r) {
    std::lock_guard lock(mu);
    for (auto [status, times] : a) answers[status] += times;
    closed += c;
    refused += r;
  }
  std::string text() {
    std::lock_guard lock(mu);
    std::string out;
    for (auto [status, times] : answers) out += (out.empty() ? "" : ", ") + std::to_string(status) + " x" + std::to_string(times);
    return "answers " + (out.empty() ? std::string("none") : out) + "; " + std::to_string(closed) +
           " closed by the server and opened again, " + std::to_string(refused) + " connects failed";
  }
};

// Takes whole answers off the front of `bytes`; their statuses.
std::vector<int> takeAnswers(std::string& bytes) {
  // Parses only as much HTTP as the count needs: a head up to the blank line, then as many body
  // bytes as Content-Length announces, or none without that header. An incomplete answer stays in
  // the buffer for the next receive, and several complete ones are taken in a single call.
  std::vector<int> statuses;
  while (true) {
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos || bytes.compare(0, 9, "HTTP/1.1 ") != 0) return statuses;
    size_t length = 0;
    // A match past the end of the head belongs to a body and is ignored; npos fails the same
    // comparison. For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "{}", the head ends at
    // 34, so the answer is complete at 34 + 4 + 2 = 40 bytes.
    if (const size_t at = bytes.find("Content-Length: "); at < end) length = std::stoul(bytes.substr(at + 16));
    if (bytes.size() < end + 4 + length) return statuses;
    // The status follows the 9 characters of "HTTP/1.1 ".
    statuses.push_back(std::atoi(bytes.c_str() + 9));
    bytes.erase(0, end + 4 + length);
  }
}

// Runs `count` connections on `threads` threads until stop. `open(i)` makes
// connection i and sends its first bytes (-1 when it cannot); `due(c)`
// sends what is due on it; an answer calls `answered(c, status)`.
template <class Open, class Due, class Answered>
void drive(int count, int threads, const std::atomic<bool>& stop, Tally& tally, Open open, Due due, Answered answered) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      std::vector<Connection> mine;
      std::vector<int> index;
      // Deals the connections out in turn: with 5 connections on 2 threads, the first worker has
      // 0, 2 and 4, the second 1 and 3. The original index is kept because the callbacks choose
      // address and token by it.
      for (int i = t; i < count; i += threads) index.push_back(i);
      mine.resize(index.size());
      std::map<int, int> answers;
      int closed = 0, refused = 0;
      std::vector<pollfd> fds(mine.size());
      while (!stop) {
        const auto now = Clock::now();
        for (size_t k = 0; k < mine.size() && !stop; ++k) {
          Connection& c = mine[k];
          if (c.fd < 0) {
            // Clears what the previous connection left behind, above all half an answer in the
            // buffer, which would otherwise be glued to the first answer of the new one.
            c = Connection{};
            c.fd = open(index[k], c);
            if (c.fd < 0) ++refused;
          } else if (!c.waiting && c.due <= now) {
            due(c);
          }
          fds[k] = {c.fd, POLLIN, 0};
        }
        // The 50 ms limit bounds how late a due send or the stop flag is noticed, and it spaces
        // out new attempts when no connection is open.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (size_t k = 0; k < mine.size(); ++k) {
          if (!fds[k].revents || mine[k].fd < 0) continue;
          Connection& c = mine[k];
          char chunk[4096];
          const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
          // Zero is the server's orderly close and a negative result a broken connection; both
          // count as closed, and the next pass connects again.
          if (n <= 0) {
            ::close(c.fd);
            c.fd = -1;
            ++closed;
            continue;
          }
          c.bytes.append(chunk, static_cast<size_t>(n));
          for (int status : takeAnswers(c.bytes)) {
            ++answers[status];
            answered(c, status);
          }
        }
      }
      // Closures made here at the end are not counted, so the tally holds only those that came
      // from the other side.
      for (Connection& c : mine)
        if (c.fd >= 0) ::close(c.fd);
      tally.add(answers, closed, refused);
    });
  for (auto& worker : workers) worker.join();
}

}  // namespace

// Connections are numbered in blocks of perAddress, one block to an address, while tokens go round
// by index, so one address can carry several accounts. The tokens must not be empty, since the
// index is taken modulo their number.
std::string keptAlive(int port, const std::vector<std::string>& tokens, int addresses, int perAddress,
                      const std::atomic<bool>& stop, const std::string& firstAddress, int pauseMillis,
                      const std::string& network, int firstHost) {
  Tally tally;
  auto ask = [&](Connection& c, int i) {
    const std::string& token = tokens[static_cast<size_t>(i) % tokens.size()];
    // A failed send leaves the connection not waiting, so it is tried again until poll reports it
    // closed.
    c.waiting = testing::sendAll(c.fd, "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n");
  };
  drive(addresses * perAddress, 8, stop, tally,
        [&](int i, Connection& c) {
          // With 10 connections an address and a first host of 1, connection 25 comes from host 1
          // + 25 / 10 = 3. A given first address replaces the whole first block, and the second
          // block still starts at the first host plus one.
          const std::string source = i < perAddress && !firstAddress.empty()
                                         ? firstAddress
                                         : network + std::to_string(firstHost + i / perAddress);
          c.fd = testing::connectLoopbackFrom(source.c_str(), port, 2);
          c.sent = i;
          if (c.fd >= 0) ask(c, i);
          return c.fd;
        },
        [&](Connection& c) { ask(c, c.sent); },
        [pauseMillis](Connection& c, int) {
          c.waiting = false;
          c.due = Clock::now() + std::chrono::milliseconds(pauseMillis);
        });
  return std::to_string(addresses * perAddress) + " kept-alive connections of " + std::to_string(tokens.size()) +
         " account(s) from " + std::to_string(addresses) + " addresses" +
         (firstAddress.empty() ? "" : " (" + std::to_string(perAddress) + " from " + firstAddress + ")") + ": " +
         tally.text();
}

// The head stops inside the value of a header line and no line end ever follows, so the server
// can't find the end of the request.
std::string slowHeads(int port, const std::string& source, int count, const std::atomic<bool>& stop) {
  Tally tally;
  drive(count, 2, stop, tally,
        [&](int, Connection& c) {
          c.fd = testing::connectLoopbackFrom(source.c_str(), port, 2);
          // A connection whose first bytes cannot be sent is closed here and returned as -1, so it
          // counts as a failed connect and leaves no descriptor behind.
          if (c.fd >= 0 && !testing::sendAll(c.fd, "GET /v1/account HTTP/1.1\r\nX-Slow: ")) {
            ::close(c.fd);
            c.fd = -1;
          }
          c.due = Clock::now() + std::chrono::seconds(1);
          return c.fd;
        },
        [](Connection& c) {
          // The result is not needed: if the server has closed, poll reports it and the loop
          // reconnects.
          testing::sendAll(c.fd, "s");
          c.due = Clock::now() + std::chrono::seconds(1);
        },
        [](Connection&, int) {});
  return std::to_string(count) + " connections from " + source + " sending a byte of their head a second: " + tally.text();
}

// The head is complete and authorized, so here it is the body that keeps the request open: at a
// byte a second, the 100,000 announced bytes would take more than 27 hours.
std::string heldBodies(int port, const std::string& source, const std::string& token, int count,
                       const std::atomic<bool>& stop) {
  Tally tally;
  drive(count, 2, stop, tally,
        [&](int, Connection& c) {
          c.fd = testing::connectLoopbackFrom(source.c_str(), port, 2);
          if (c.fd >= 0 && !testing::sendAll(c.fd, "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                                       token + "\r\nContent-Length: 100000\r\n\r\n[")) {
            ::close(c.fd);
            c.fd = -1;
          }
          c.due = Clock::now() + std::chrono::seconds(1);
          return c.fd;
        },
        [](Connection& c) {
          testing::sendAll(c.fd, " ");
          c.due = Clock::now() + std::chrono::seconds(1);
        },
        [](Connection& c, int) {
          // Answered: the next save on a new connection.
          ::close(c.fd);
          // The loop opens a new connection on its next pass. Closing on this side keeps the event
          // out of the closed count; the answer itself is already counted by status.
          c.fd = -1;
        });
  return std::to_string(count) + " saves from " + source + " sending a byte of their body a second: " + tally.text();
}

}  // namespace zanvo::bench
