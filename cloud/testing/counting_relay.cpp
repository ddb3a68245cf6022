/*
 * Listens on a loopback port and pairs each accepted client with a fresh connection to the server,
 * one thread per pair copying bytes both ways and counting those from the server. Relay threads
 * only shut their sockets down; the destructor closes them after joining the threads, so no
 * descriptor number in sockets_ can be reused while the relay still runs.
 */
#include "cloud/testing/counting_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <stdexcept>

#include "cloud/testing/loopback.h"

namespace zanvo::testing {

CountingRelay::CountingRelay(int serverPort, bool closeKeptAlive)
    : serverPort_(serverPort), closeKeptAlive_(closeKeptAlive) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address asks for port 0, so getsockname is needed to learn which port the kernel chose.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the relay cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

CountingRelay::~CountingRelay() {
  // Set before the shutdown, so that the failing accept4 ends the loop instead of retrying. Once
  // the acceptor is joined no thread can be added.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  {
    MutexLock lock(mu_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without mu_, since a relay thread may still need the lock to add its server socket.
  for (std::thread& thread : threads_) thread.join();
  for (int fd : sockets_) ::close(fd);
  ::close(listener_);
}

void CountingRelay::acceptLoop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    MutexLock lock(mu_);
    sockets_.push_back(client);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

// Both directions in one poll loop until either side closes.
void CountingRelay::relay(int client) {
  const int server = connectLoopback(serverPort_, 0);
  if (server < 0) {
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  {
    MutexLock lock(mu_);
    sockets_.push_back(server);
  }
  char buffer[64 * 1024];
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  bool answered = false;
  while (!stopping_) {
    // The 500 ms limit lets an idle connection notice stopping_.
    if (::poll(fds, 2, 500) < 0) break;
    bool ended = false;
    for (int side = 0; side < 2 && !ended; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ended = true;
        break;
      }
      if (side == 1) {
        fromServer_ += n;
        answered = true;
      } else if (answered && closeKeptAlive_) {
        // Client bytes after any answer are taken as the next request and dropped, which ends this
        // connection, so each connection counts at most once.
        ++keptAliveClosed_;
        ended = true;
        break;
      }
      if (!sendAll(fds[1 - side].fd, std::string_view(buffer, static_cast<size_t>(n)))) ended = true;
    }
    if (ended) break;
  }
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(server, SHUT_RDWR);
}

}  // namespace zanvo::testing
