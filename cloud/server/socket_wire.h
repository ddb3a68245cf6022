// What a connected socket shows without reading it: whether bytes wait,
// whether its peer left, and whether its peer ever sent a byte.
//
// A socket is named by its descriptor and the inode it had when it was
// named: once the socket closes its number may name another, and then it
// shows as closed.
//
// Thread-safety: any thread; nothing is read or changed.
#ifndef ZANVO_CLOUD_SERVER_SOCKET_WIRE_H_
#define ZANVO_CLOUD_SERVER_SOCKET_WIRE_H_

#include <cstdint>
#include <optional>

namespace zanvo {

struct SocketWire {
  bool closed = false;  // the socket closed, or its peer left and nothing waits
  bool waiting = false;  // bytes wait unread
  bool heard = false;    // its peer sent at least one byte, read or not
};

// The socket's inode, nullopt when `fd` names no open file.
std::optional<uint64_t> socketInode(int fd);
SocketWire socketWire(int fd, uint64_t inode);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_SOCKET_WIRE_H_
