/*
 * Checks by inode that a descriptor still names the same socket, then puts together what poll,
 * FIONREAD and TCP_INFO report, taking no byte from the stream.
 */
#include "cloud/server/socket_wire.h"

// The kernel's tcp_info: glibc's ends before the bytes received.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstddef>

namespace zanvo {

std::optional<uint64_t> socketInode(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_ino);
}

SocketWire socketWire(int fd, uint64_t inode) {
  SocketWire wire;
  // A descriptor that names no open file yields nullopt, which equals no inode, so it ends here
  // too.
  if (socketInode(fd) != inode) {
    wire.closed = true;
    return wire;
  }
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&probe, 1, 0) < 0) return wire;
  int unread = 0;
  // At end of stream poll sets POLLIN as well, but FIONREAD then gives 0.
  wire.waiting = (probe.revents & POLLIN) && ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
  wire.closed = !wire.waiting && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
  tcp_info info{};
  socklen_t size = sizeof info;
  // A kernel may fill in a shorter tcp_info; size then tells whether the field was written.
  wire.heard = wire.waiting || (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                                size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received &&
                                info.tcpi_bytes_received > 0);
  return wire;
}

}  // namespace zanvo
