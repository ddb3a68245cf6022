// A request's body, read on the transfer's pace and charged to the
// budgets as its bytes come, waiting in their queues when they are spent.
#include "cloud/server/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cloud/json_tree_cost.h"

namespace zanvo {
namespace session_stages {

namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Raises `charge` to `bytes`, or waits in its budget's queue until it can
// (the socket unread, no thread held), at most queueSeconds; then
// next(true), or next(false) when it cannot be had. The transfer's clock
// stops meanwhile and starts again after.
// A request's waits take queueSeconds in all, however many steps it
// waits for.
template <class Stream>
void Session<Stream>::chargeOrWait(BudgetCharge& charge, int64_t bytes, std::function<void(bool)> next,
                                   bool mayPassShare) {
  if (charge.growTo(bytes)) return next(true);
  if (!charge.couldGrowTo(bytes) || queueLeft_ <= Clock::duration::zero()) return next(false);
  const Clock::time_point began = Clock::now();
  auto resumed = [this, next, began](bool ok) {
    queueLeft_ -= Clock::now() - began;
    if (ok) startTransfer();
    next(ok);
  };
  if (!budgetWait_.wait(charge, bytes - charge.bytes(), this->shared_from_this(), queueLeft_, std::move(resumed),
                        mayPassShare))
    return next(false);
  lowest().expires_never();
}

template <class Stream>
void Session<Stream>::readBody() {
  // An empty asset is an asset all the same: it gets its (empty) file.
  if (bodyLength_ == 0 && target_.route != Route::AssetUpload) return dispatch();
  startTransfer();
  if (expectContinue_) {
    auto going = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    armTransfer();
    return http::async_write(stream_, *going, [self = this->shared_from_this(), going](ErrorCode ec, size_t) {
      if (ec) return self->closeNow();
      self->readBodyNow();
    });
  }
  readBodyNow();
}

// Bodies are charged as their bytes come, never for a length only
// announced: a client that announces much and sends little holds little.
template <class Stream>
void Session<Stream>::readBodyNow() {
  // A body on its way may be ended for an account that holds less of its
  // budget (fair_share.h): it is refused then, and read out.
  (target_.route == Route::AssetUpload ? uploadCharge_ : jsonCharge_).enroll(giveWayOf(false));
  if (target_.route != Route::AssetUpload) {
    body_.clear();
    return continueJsonBody();
  }
  const std::string folder = options().uploadFolder.empty() ? std::filesystem::temp_directory_path().string()
                                                            : options().uploadFolder;
  std::string path = folder + "/zanvo-upload-XXXXXX";
  uploadFd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (uploadFd_ < 0)
    return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
  uploadPath_ = path;
  uploaded_ = 0;
  continueUpload();
}

template <class Stream>
void Session<Stream>::continueJsonBody() {
  if (givingWay_) return refuseBusy();
  const size_t have = body_.size();
  const size_t remaining = static_cast<size_t>(bodyLength_) - have;
  if (remaining == 0) {
    jsonCharge_.withdraw();
    return onJsonBody();
  }
  const size_t next = buffer_.size() > 0 ? std::min(buffer_.size(), remaining) : std::min(kBodyRead, remaining);
  if (body_.capacity() < have + next) {
    // Grown by doubling, never past the announced length; the budget
    // holds what is allocated.
    const size_t capacity = std::min<size_t>(bodyLength_, std::max(have + next, 2 * body_.capacity()));
    if (!jsonCharge_.growTo(static_cast<int64_t>(capacity)))
      return chargeOrWait(jsonCharge_, static_cast<int64_t>(capacity), [this](bool ok) {
        if (!ok) return refuseBusy();
        continueJsonBody();
      });
    body_.reserve(capacity);
  }
  if (buffer_.size() > 0) {
    body_.append(static_cast<const char*>(buffer_.data().data()), next);
    bodyTaken_ += next;
    buffer_.consume(next);
    settleBuffer();
    return continueJsonBody();
  }
  body_.resize(have + next);
  armTransfer();
  stream_.async_read_some(net::buffer(body_.data() + have, next),
                          [self = this->shared_from_this(), have](ErrorCode ec, size_t n) {
                            if (ec) return self->givingWay_ ? self->refuseBusy() : self->closeNow();
                            self->moved(n);
                            self->bodyTaken_ += n;
                            self->body_.resize(have + n);
                            self->continueJsonBody();
                          });
}

// Before any tree is built, what reading the body takes is measured and
// charged: the parser's buffers, the tree (a body of 2 MiB may expand
// forty times) and what is decoded from it. A body that would take more
// than an account's share gets 413.
template <class Stream>
void Session<Stream>::onJsonBody() {
  lowest().expires_never();
  const int64_t body = jsonCharge_.bytes();
  const int64_t parser = jsonParserBytes(body_);
  // Measuring the tree takes the parser's buffers for a moment.
  chargeJson(body + parser, [this, body, parser] {
    const int64_t room = std::max<int64_t>(0, server_.jsonBytes.share() - body - parser);
    auto tree = jsonTreeBytes(body_, kMaxJsonDepth, room / kTreeCopies);
    if (!tree) return finish(errorReply(tree.error()));
    // Reading it is charged in one step: requests that each held a first
    // step could wait for one another's second for good.
    jsonCharge_.shrinkTo(body);
    chargeJson(body + parser + kTreeCopies * *tree, [this] { dispatch(); }, true);
  });
}

// Raises the JSON charge, waiting for it if need be (`mayPassShare`: see
// SharedBudget::wait), then `next`; or answers: 413 when the account's
// share could never hold it, 503 when the budget did not give it in time.
template <class Stream>
void Session<Stream>::chargeJson(int64_t bytes, std::function<void()> next, bool mayPassShare) {
  if (!jsonCharge_.couldGrowTo(bytes))
    return finish(errorReply(CloudError(CloudErrorCode::LimitExceeded, "the body holds too many values to be read"), 413));
  chargeOrWait(jsonCharge_, bytes, [this, next = std::move(next)](bool ok) {
    if (!ok) return finish(busyReply());
    next();
  }, mayPassShare);
}

template <class Stream>
void Session<Stream>::continueUpload() {
  if (givingWay_) return refuseBusy();
  const uint64_t remaining = bodyLength_ - uploaded_;
  if (remaining == 0) {
    uploadCharge_.withdraw();
    const bool closed = ::close(uploadFd_) == 0;
    uploadFd_ = -1;
    if (!closed) return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
    return dispatch();
  }
  if (buffer_.size() > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), remaining));
    if (!uploadCharge_.growTo(static_cast<int64_t>(uploaded_ + n)))
      return chargeOrWait(uploadCharge_, static_cast<int64_t>(uploaded_ + n), [this](bool ok) {
        if (!ok) return refuseBusy();
        continueUpload();
      });
    if (!writeAll(uploadFd_, static_cast<const char*>(buffer_.data().data()), n))
      return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
    uploaded_ += n;
    bodyTaken_ += n;
    buffer_.consume(n);
    settleBuffer();
    return continueUpload();
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kBodyRead, remaining));
  if (!uploadCharge_.growTo(static_cast<int64_t>(uploaded_ + want)))
    return chargeOrWait(uploadCharge_, static_cast<int64_t>(uploaded_ + want), [this](bool ok) {
      if (!ok) return refuseBusy();
      continueUpload();
    });
  if (!chunk_) chunk_ = std::make_unique<char[]>(kBodyRead);
  armTransfer();
  stream_.async_read_some(net::buffer(chunk_.get(), want), [self = this->shared_from_this()](ErrorCode ec, size_t n) {
    if (ec) return self->givingWay_ ? self->refuseBusy() : self->closeNow();
    self->moved(n);
    if (!writeAll(self->uploadFd_, self->chunk_.get(), n))
      return self->refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
    self->uploaded_ += n;
    self->bodyTaken_ += n;
    self->uploadCharge_.shrinkTo(static_cast<int64_t>(self->uploaded_));
    self->continueUpload();
  });
}

// How a charge of this request is ended for another account: an answer
// by closing the connection; a body by stopping its reading, then 503.
template <class Stream>
std::function<void()> Session<Stream>::giveWayOf(bool answer) {
  std::weak_ptr<Session> weak = this->shared_from_this();
  return [weak, answer, request = request_] {
    auto self = weak.lock();
    if (!self) return;
    net::post(self->lowest().get_executor(), [self, answer, request] {
      if (self->request_ != request) return;
      if (answer) return self->closeNow();
      self->givingWay_ = true;
      self->lowest().cancel();
    });
  };
}

// Both kinds of connection.
template void PlainSession::chargeOrWait(BudgetCharge& charge, int64_t bytes, std::function<void(bool)> next,
                                         bool mayPassShare);
template void TlsSession::chargeOrWait(BudgetCharge& charge, int64_t bytes, std::function<void(bool)> next,
                                       bool mayPassShare);
template void PlainSession::readBody();
template void TlsSession::readBody();
template void PlainSession::readBodyNow();
template void TlsSession::readBodyNow();
template void PlainSession::continueJsonBody();
template void TlsSession::continueJsonBody();
template void PlainSession::onJsonBody();
template void TlsSession::onJsonBody();
template void PlainSession::chargeJson(int64_t bytes, std::function<void()> next, bool mayPassShare);
template void TlsSession::chargeJson(int64_t bytes, std::function<void()> next, bool mayPassShare);
template void PlainSession::continueUpload();
template void TlsSession::continueUpload();
template std::function<void()> PlainSession::giveWayOf(bool answer);
template std::function<void()> TlsSession::giveWayOf(bool answer);

}  // namespace session_stages
}  // namespace zanvo
