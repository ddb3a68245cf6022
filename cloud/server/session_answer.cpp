// A request's work and its answer: room for it taken first, the answer
// written on its reader's pace (a download piece by piece), and a closing
// connection reading out what its client still sends.
#include "cloud/server/session.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "cloud/server/log_line.h"

namespace zanvo {
namespace session_stages {

// An answer's clock: what the socket took of it, less what its send queue
// still holds, is what the client took.
template <class Stream>
void Session<Stream>::startAnswer() {
  startTransfer();
  answerSent_ = 0;
  answerTaken_ = 0;
  writing_ = true;
}

template <class Stream>
void Session<Stream>::sent(size_t n) {
  answerSent_ += n;
  countTaken();
}

template <class Stream>
void Session<Stream>::countTaken() {
  int queued = 0;
  if (::ioctl(lowest().socket().native_handle(), SIOCOUTQ, &queued) != 0) queued = 0;
  const int64_t taken = std::max(answerTaken_, answerSent_ - queued);
  moved(static_cast<size_t>(taken - answerTaken_));
  answerTaken_ = taken;
}

// While an answer goes out, its clock is looked at when it would run out:
// a client still taking bytes at the pace has bought more time by then.
template <class Stream>
void Session<Stream>::watchPace() {
  lowest().expires_never();
  if (paceWatched_) return;
  if (!timer_) timer_.emplace(lowest().get_executor());
  paceWatched_ = true;
  const uint64_t round = ++paceRound_;
  timer_->expires_at(transferDeadline_);
  timer_->async_wait([self = this->shared_from_this(), round](ErrorCode ec) {
    if (round != self->paceRound_) return;  // paused since
    self->paceWatched_ = false;
    if (ec || !self->writing_) return;
    self->countTaken();
    if (Clock::now() >= self->transferDeadline_) return self->closeNow();
    self->watchPace();
  });
}

// The answer is out, or waits for the store, not for its reader.
template <class Stream>
void Session<Stream>::pauseAnswer() {
  writing_ = false;
  if (!paceWatched_) return;
  paceWatched_ = false;
  ++paceRound_;
  timer_->cancel();
}

template <class Stream>
void Session<Stream>::resumeAnswer() {
  writing_ = true;
  transferDeadline_ = std::max(transferDeadline_, Clock::now() + std::chrono::seconds(options().transferWindowSeconds));
}

// A large answer's bytes wait in a bounded send queue, charged with it.
template <class Stream>
int64_t Session<Stream>::boundSendQueue() {
  if (!queueBound_) {
    const int bytes = kSendQueueBytes;
    ::setsockopt(lowest().socket().native_handle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    queueBound_ = true;
  }
  int booked = 0;
  socklen_t size = sizeof booked;
  if (::getsockopt(lowest().socket().native_handle(), SOL_SOCKET, SO_SNDBUF, &booked, &size) != 0) booked = 0;
  return std::max(booked, 2 * kSendQueueBytes);
}

// Room for the largest answer the request may build is taken before it
// goes to the store (waiting for it if need be): a thousand listings
// nobody reads would otherwise each build their page first and only then
// find the budget spent.
template <class Stream>
void Session<Stream>::dispatch() {
  lowest().expires_never();
  chunk_.reset();
  const int64_t building = std::min(buildingBytes(target_), server_.answerBytes.share());
  chargeOrWait(answerCharge_, building, [this](bool ok) {
    if (!ok) return finish(busyReply());
    auto self = this->shared_from_this();
    if (server_.turns.takeOrWait(caller_, [self] {
          net::post(self->lowest().get_executor(), [self] { self->handleNow(); });
        }))
      handleNow();
  });
}

template <class Stream>
void Session<Stream>::handleNow() {
  // A listing's or a fetch's room follows the rows the database sent.
  bool roomRefused = false;
  auto room = [this, &roomRefused](int64_t rowBytes) {
    if (answerCharge_.growTo(kAnswerCopies * rowBytes)) return true;
    roomRefused = true;
    return false;
  };
  std::optional<Reply> reply;
  try {
    reply = serveRoute(server_.store, target_, caller_, body_, uploadPath_, room);
  } catch (...) {
    server_.turns.done(caller_);
    throw;
  }
  server_.turns.done(caller_);
  if (roomRefused) reply = busyReply();
  finish(std::move(*reply));
}

// The largest answer a route may build, what building it may take beside.
template <class Stream>
int64_t Session<Stream>::buildingBytes(const Target& target) {
  if (target.route != Route::Json) return 0;
  if (target.operation == "query") return kQueryBuildBytes;
  if (target.operation == "fetch") return kFetchBuildBytes;
  return 0;
}

// The request's body is done with: its memory and file go, then the answer.
template <class Stream>
void Session<Stream>::finish(Reply reply) {
  if (jsonCharge_.bytes() + uploadCharge_.bytes() > kTrimAfterBytes) large_ = true;
  std::string().swap(body_);
  jsonCharge_.release();
  removeUpload();
  uploadCharge_.release();
  answer(std::move(reply));
}

// An answer before the body was read: the connection cannot carry another
// request after it.
template <class Stream>
void Session<Stream>::refuse(const CloudError& error, int status, int retryAfter) {
  Reply reply = errorReply(error, status);
  reply.retryAfter = retryAfter;
  reply.close = true;
  finish(std::move(reply));
}

template <class Stream>
void Session<Stream>::refuseBusy() {
  Reply reply = busyReply();
  reply.close = true;
  finish(std::move(reply));
}

template <class Stream>
void Session<Stream>::answer(Reply reply) {
  leaveAccount();
  // What waits for a slow reader is bounded all together, or a few
  // thousand unread answers would hold gigabytes.
  int64_t held = reply.asset ? std::min(reply.asset->size, kAssetChunkBytes)
                             : static_cast<int64_t>(reply.body.size());
  if (held > options().smallAnswerBytes) held += boundSendQueue();
  if (held <= options().smallAnswerBytes) {
    answerCharge_.release();
  } else if (held <= answerCharge_.bytes()) {
    answerCharge_.shrinkTo(held);
  } else if (!answerCharge_.growTo(held)) {
    // It waits for its room in the budget's queue once, as a request
    // waits for its body's, so that the rule can make room for it.
    if (!answerWaited_ && answerCharge_.couldGrowTo(held) && answerCharge_.budget()) {
      answerWaited_ = true;
      auto waiting = std::make_shared<Reply>(std::move(reply));
      return chargeOrWait(answerCharge_, held, [this, waiting](bool) { answer(std::move(*waiting)); });
    }
    answerCharge_.release();
    const bool close = reply.close;
    reply = busyReply();
    reply.close = close;
  }
  if (held > kTrimAfterBytes) large_ = true;
  // An answer waiting for its reader may be ended for an account that
  // holds less of the budget (fair_share.h); the reader sees it cut.
  if (answerCharge_.bytes() > 0) answerCharge_.enroll(giveWayOf(true));
  // A connection that gives way to another, or took no place, goes after
  // its answer.
  const bool keepAlive = keepAlive_ && !reply.close && !server_.table.mustClose(slot_);
  const int status = reply.status;
  auto written = [self = this->shared_from_this(), keepAlive, status](ErrorCode ec, size_t) {
    self->pauseAnswer();
    self->answerCharge_.release();
    if (self->large_) self->server_.trimLater();
    self->large_ = false;
    self->server_.logLine(self->peer_, self->method_, self->target_.path, status, self->caller_, self->start_);
    if (ec) return self->closeNow();
    if (!keepAlive) return self->closeGracefully();
    self->waitForRequest(false);
  };
  if (reply.asset) return sendAsset(std::move(*reply.asset), keepAlive, std::move(written));
  auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
  response->set(http::field::content_type, "application/json");
  if (reply.retryAfter > 0) response->set(http::field::retry_after, std::to_string(reply.retryAfter));
  response->body() = std::move(reply.body);
  response->keep_alive(keepAlive);
  response->prepare_payload();
  auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
  serializer->limit(kWritePiece);
  startAnswer();
  writeSome(*serializer, [response, serializer, written](ErrorCode ec) { written(ec, 0); });
}

// Writes what `serializer` holds a piece at a time on the transfer's
// clock; done(ec) once it is all out or (a body of buffers) when it needs
// the next buffer.
template <class Stream>
template <class Serializer, class Done>
void Session<Stream>::writeSome(Serializer& serializer, Done done) {
  watchPace();
  http::async_write_some(stream_, serializer,
                         [self = this->shared_from_this(), &serializer, done](ErrorCode ec, size_t n) {
                           self->sent(n);
                           if (ec == http::error::need_buffer) return done(ErrorCode{});
                           if (ec || serializer.is_done()) return done(ec);
                           self->writeSome(serializer, done);
                         });
}

template <class Stream>
template <class Done>
void Session<Stream>::sendAsset(PgCloudStore::AssetSource source, bool keepAlive, Done written) {
  auto download = std::make_shared<Download>();
  download->source = std::move(source);
  download->response.result(http::status::ok);
  download->response.version(11);
  download->response.set(http::field::content_type, "application/octet-stream");
  download->response.content_length(static_cast<uint64_t>(download->source.size));
  download->response.keep_alive(keepAlive);
  download->response.body().data = nullptr;
  download->response.body().more = true;
  download->serializer.emplace(download->response);
  download->serializer->limit(kWritePiece);
  startAnswer();
  watchPace();
  http::async_write_header(stream_, *download->serializer,
                           [self = this->shared_from_this(), download, written](ErrorCode ec, size_t n) {
                             self->sent(n);
                             if (ec) return written(ec, n);
                             self->sendPiece(download, written);
                           });
}

// Each piece is read at the store in the account's turn, like a request:
// downloads waiting for the database hold no thread.
template <class Stream>
template <class Done>
void Session<Stream>::sendPiece(std::shared_ptr<Download> download, Done written) {
  auto& body = download->response.body();
  download->piece.reset();
  if (download->next >= download->source.pieces()) {
    body.data = nullptr;
    body.more = false;
    return writePiece(download, written);
  }
  auto self = this->shared_from_this();
  // Waiting for the store is the server's time, not the reader's.
  pauseAnswer();
  if (server_.turns.takeOrWait(caller_, [self, download, written] {
        net::post(self->lowest().get_executor(), [self, download, written] { self->readPiece(download, written); });
      }))
    readPiece(download, written);
}

template <class Stream>
template <class Done>
void Session<Stream>::readPiece(std::shared_ptr<Download> download, Done written) {
  CloudResult<std::shared_ptr<PgResult>> piece = CloudError(CloudErrorCode::Internal, "");
  try {
    piece = server_.store.assetPiece(download->source, download->next++);
  } catch (...) {
    server_.turns.done(caller_);
    throw;
  }
  server_.turns.done(caller_);
  resumeAnswer();
  // The status went out already: a piece that cannot be read ends the
  // connection, and the client sees a short body.
  if (!piece) return written(net::error::make_error_code(net::error::connection_aborted), 0);
  download->piece = std::move(*piece);
  const std::string_view bytes = download->piece->text(0, 0);
  auto& body = download->response.body();
  body.data = const_cast<char*>(bytes.data());
  body.size = bytes.size();
  body.more = true;
  writePiece(download, written);
}

template <class Stream>
template <class Done>
void Session<Stream>::writePiece(std::shared_ptr<Download> download, Done written) {
  writeSome(*download->serializer, [self = this->shared_from_this(), download, written](ErrorCode ec) {
    if (ec || download->serializer->is_done()) return written(ec, 0);
    self->sendPiece(download, written);
  });
}

// Stops sending, then reads and drops what the client still sends, so
// that it reads the answer and not a reset: the rest of the body it
// declared, on the transfer's pace; when it declared none (or over TLS,
// where bytes on the wire are not the body's), until it closes, as nginx
// lingers. At most kDrainBytes either way. The connection is leaving the
// table meanwhile: it is never closed for a newcomer, so a client still
// sending reads its answer whoever else wants the room.
template <class Stream>
void Session<Stream>::closeGracefully() {
  ErrorCode ignored;
  lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
  const uint64_t buffered = buffer_.size();
  buffer_.clear();
  settleBuffer();
  server_.table.leaving(slot_);
  drainStart_ = Clock::now();
  byPace_ = false;
  drainLeft_ = kDrainBytes;
  if (declared_ && !kTls) {
    const uint64_t sent = bodyTaken_ + buffered;
    const uint64_t left = bodyLength_ > sent ? bodyLength_ - sent : 0;
    byPace_ = left > 0;
    if (byPace_) drainLeft_ = std::min(left, kDrainBytes);
  }
  if (byPace_) {
    startTransfer();
  } else {
    const int seconds = declared_ && !kTls ? kLingerAfterBodySeconds : kLingerSeconds;
    drainEnd_ = drainStart_ + std::chrono::seconds(seconds);
  }
  drainBuffer_ = std::make_unique<char[]>(kDrainRead);
  drain();
}

template <class Stream>
void Session<Stream>::drain() {
  if (byPace_) {
    armTransfer();
  } else {
    lowest().expires_at(std::min(drainEnd_, Clock::now() + std::chrono::seconds(kLingerReadSeconds)));
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kDrainRead, drainLeft_));
  lowest().async_read_some(net::buffer(drainBuffer_.get(), want), [self = this->shared_from_this()](ErrorCode ec, size_t n) {
    if (ec) return self->closeNow();
    self->drainLeft_ -= std::min<uint64_t>(n, self->drainLeft_);
    if (self->byPace_) self->moved(n);
    // All it declared came: it reads the answer now.
    if (self->drainLeft_ == 0) return self->closeNow();
    self->drain();
  });
}

// Both kinds of connection.
template void PlainSession::startAnswer();
template void TlsSession::startAnswer();
template void PlainSession::sent(size_t n);
template void TlsSession::sent(size_t n);
template void PlainSession::countTaken();
template void TlsSession::countTaken();
template void PlainSession::watchPace();
template void TlsSession::watchPace();
template void PlainSession::pauseAnswer();
template void TlsSession::pauseAnswer();
template void PlainSession::resumeAnswer();
template void TlsSession::resumeAnswer();
template int64_t PlainSession::boundSendQueue();
template int64_t TlsSession::boundSendQueue();
template void PlainSession::dispatch();
template void TlsSession::dispatch();
template void PlainSession::handleNow();
template void TlsSession::handleNow();
template int64_t PlainSession::buildingBytes(const Target& target);
template int64_t TlsSession::buildingBytes(const Target& target);
template void PlainSession::finish(Reply reply);
template void TlsSession::finish(Reply reply);
template void PlainSession::refuse(const CloudError& error, int status, int retryAfter);
template void TlsSession::refuse(const CloudError& error, int status, int retryAfter);
template void PlainSession::refuseBusy();
template void TlsSession::refuseBusy();
template void PlainSession::answer(Reply reply);
template void TlsSession::answer(Reply reply);
template void PlainSession::closeGracefully();
template void TlsSession::closeGracefully();
template void PlainSession::drain();
template void TlsSession::drain();

}  // namespace session_stages
}  // namespace zanvo
