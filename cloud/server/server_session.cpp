// A connection's life: its start, its close, and what it gives back.
#include "cloud/server/server_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cloud/server/session.h"

namespace zanvo {
namespace session_stages {

template <class Stream>
void Session<Stream>::start() {
  // The table closes a connection that idles when it needs the room.
  std::weak_ptr<Session> weak = this->shared_from_this();
  server_.table.setCloser(
      slot_,
      [weak] {
        if (auto self = weak.lock()) net::post(self->lowest().get_executor(), [self] { self->closeIfSilent(); });
      },
      lowest().socket().native_handle());
  // Turned away at a bound: its request is answered 503 as it comes.
  turnedAway_ = server_.table.turnedAway(slot_);
  if constexpr (kTls) {
    server_.table.idle(slot_);
    lowest().expires_after(std::chrono::seconds(firstByteSeconds(true)));
    readingHead_ = true;
    stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](ErrorCode ec) {
      if (ec) return self->closeNow();
      self->waitForRequest(true);
    });
  } else {
    waitForRequest(true);
  }
}

// Chosen to make room while idle. A head already whole, or bytes waiting
// unread, are a request that came: it is read and answered (the table
// closes the connection after it). Otherwise the head's read is
// cancelled, and its handler closes the connection, unless the read had
// taken bytes before (then they are read as a request).
template <class Stream>
void Session<Stream>::closeIfSilent() {
  int unread = 0;
  if (!readingHead_ || (::ioctl(lowest().socket().native_handle(), FIONREAD, &unread) == 0 && unread > 0)) return;
  lowest().cancel();
}

template <class Stream>
void Session<Stream>::closeNow() {
  ErrorCode ignored;
  lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
  lowest().close();
}

template <class Stream>
void Session<Stream>::leaveAccount() {
  if (entered_) server_.turns.leave(caller_);
  entered_ = false;
}

template <class Stream>
void Session<Stream>::removeUpload() {
  if (uploadFd_ >= 0) ::close(uploadFd_);
  uploadFd_ = -1;
  if (uploadPath_.empty()) return;
  ::unlink(uploadPath_.c_str());
  uploadPath_.clear();
}

// Both kinds of connection.
template void PlainSession::start();
template void TlsSession::start();
template void PlainSession::closeIfSilent();
template void TlsSession::closeIfSilent();
template void PlainSession::closeNow();
template void TlsSession::closeNow();
template void PlainSession::leaveAccount();
template void TlsSession::leaveAccount();
template void PlainSession::removeUpload();
template void TlsSession::removeUpload();

}  // namespace session_stages

void startSession(CloudServer::Impl& server, boost::beast::tcp_stream stream, std::string peer,
                  const std::string& address, uint64_t slot, bool proxied) {
  std::make_shared<session_stages::PlainSession>(server, std::move(stream), std::move(peer), address, slot, proxied)
      ->start();
}

void startSession(CloudServer::Impl& server, boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
                  std::string peer, const std::string& address, uint64_t slot, bool proxied) {
  std::make_shared<session_stages::TlsSession>(server, std::move(stream), std::move(peer), address, slot, proxied)
      ->start();
}

}  // namespace zanvo
