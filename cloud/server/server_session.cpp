#include "cloud/server/server_session.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include "cloud/account_file.h"
#include "cloud/cloud_protocol.h"
#include "cloud/crypto.h"
#include "cloud/json_tree_cost.h"
#include "cloud/server/budget_wait.h"
#include "cloud/server/log_line.h"
#include "cloud/server/request_head.h"
#include "cloud/server/routes.h"

namespace zanvo {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

std::string_view standardView(beast::string_view text) { return std::string_view(text.data(), text.size()); }

// A request's first bytes are read into the connection's own small array,
// so that an idle connection holds no buffer; a head longer than that is
// charged to the heads' budget as it grows, a read at a time.
constexpr size_t kFirstRead = 1024;
constexpr size_t kHeadRead = 4096;
// At most this much of a body is read at a time.
constexpr size_t kBodyRead = 64 * 1024;
// What a closing connection reads at a time of what its client still sends,
// and at most in all; how long it waits for a client that declared no body
// (nginx's lingering close: 5 s between reads, 30 s in all), and for one
// that sent all it declared.
constexpr size_t kDrainRead = 16 * 1024;
constexpr uint64_t kDrainBytes = 16 << 20;
constexpr int kLingerReadSeconds = 5;
constexpr int kLingerSeconds = 30;
constexpr int kLingerAfterBodySeconds = 1;
// JSON deeper than any request goes is refused unparsed, as parseJson does.
constexpr int kMaxJsonDepth = 32;
// A request that held this much gives memory back to the system after it.
constexpr int64_t kTrimAfterBytes = 1 << 20;
// A JSON request holds its body's tree and what is decoded from it, each
// about the tree's size, and (a save) the fields encoded again for the
// database.
constexpr int64_t kTreeCopies = 3;
// What a query or a fetch may hold while it builds its answer: the rows as
// PostgreSQL sends them, their trees, the records, the answer's tree and
// text, about kAnswerCopies times the rows. A listing takes room for rows
// of some 600 KB before it asks, a fetch for a record of some 50 KB (most
// are far smaller; one may have 1 MiB), and either more once the rows
// came, if they are more.
constexpr int64_t kFetchBuildBytes = 256 << 10;
constexpr int64_t kQueryBuildBytes = 3 << 20;
constexpr int64_t kAnswerCopies = 5;
// An answer goes out at most this much at a time, so that its reader's
// pace is watched as it goes.
constexpr size_t kWritePiece = 64 * 1024;
// What the kernel may queue for a client reading a large answer. Left to
// itself it queues megabytes per socket, which no budget would see; this
// much (the kernel books twice it) is charged with the answer.
constexpr int kSendQueueBytes = 128 * 1024;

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

// One connection: requests one after another, each read, checked, served
// and answered. Every step runs on the connection's strand.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(CloudServer::Impl& server, Stream stream, std::string peer, const std::string& address, uint64_t slot,
          bool proxied)
      : server_(server), stream_(std::move(stream)), peer_(peer), connectionPeer_(std::move(peer)),
        connectionAddress_(address), address_(address), slot_(slot), proxied_(proxied),
        headCharge_(server.headBytes, address) {}
  ~Session() {
    leaveAccount();
    removeUpload();
    server_.table.remove(slot_);
    if (large_) server_.trimLater();
  }

  void start() {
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

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
  const ServerOptions& options() const { return server_.options; }

  // How long a new connection may wait for its first byte, and a request
  // for its head: shorter when the server is crowded, so that sockets that
  // say nothing, or a byte, make room sooner.
  int headSeconds() const {
    const int wait = options().headerSeconds;
    return server_.table.crowded() || turnedAway_ ? std::min(wait, options().crowdedHeaderSeconds) : wait;
  }
  // (A kept-alive connection keeps its own short time, which clients rely on.)
  int firstByteSeconds(bool first) const { return first ? headSeconds() : options().keepAliveSeconds; }

  // A request's own deadline starts with its first byte.
  void waitForRequest(bool first) {
    readingHead_ = true;
    if (buffer_.size() > 0) return readHead();
    server_.table.idle(slot_);
    lowest().expires_after(std::chrono::seconds(firstByteSeconds(first)));
    // It stays where the table may close it until its head is whole.
    stream_.async_read_some(net::buffer(firstBytes_), [self = this->shared_from_this()](ErrorCode ec, size_t n) {
      if (ec) return self->closeNow();
      self->buffer_.commit(net::buffer_copy(self->buffer_.prepare(n), net::buffer(self->firstBytes_.data(), n)));
      self->readHead();
    });
  }

  void readHead() {
    start_ = Clock::now();
    ++request_;
    givingWay_ = false;
    answerWaited_ = false;
    caller_.clear();
    method_ = "-";
    target_ = Target{};
    headScanned_ = 0;
    declared_ = false;
    bodyTaken_ = 0;
    queueLeft_ = std::chrono::seconds(options().queueSeconds);
    lowest().expires_at(start_ + std::chrono::seconds(headSeconds()));
    continueHead();
  }

  // The head is read whole before it is parsed: what it may hold is counted
  // in bytes, and bytes beyond the first read are charged to the heads'
  // budget of the peer's address.
  void continueHead() {
    const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    if (const size_t end = requestHeadEnd(bytes, headScanned_)) return onHead(end);
    headScanned_ = bytes.size();
    const size_t limit = static_cast<size_t>(options().maxHeaderBytes);
    if (bytes.size() >= limit)
      return refuse(CloudError(CloudErrorCode::LimitExceeded, "the request's headers are too large"), 431);
    // The buffer grows only when full, by a read's worth.
    if (buffer_.capacity() == buffer_.size()) {
      const size_t want = std::min(kHeadRead, limit - bytes.size());
      const size_t grown = std::max(2 * buffer_.size(), buffer_.size() + want);  // as flat_buffer grows
      if (!headCharge_.growTo(static_cast<int64_t>(grown > kFirstRead ? grown - kFirstRead : 0)))
        return refuseBusy();
      buffer_.prepare(want);
      headCharge_.shrinkTo(static_cast<int64_t>(buffer_.capacity() > kFirstRead ? buffer_.capacity() - kFirstRead : 0));
    }
    auto space = buffer_.prepare(std::min(buffer_.capacity() - buffer_.size(), limit - bytes.size()));
    stream_.async_read_some(space, [self = this->shared_from_this()](ErrorCode ec, size_t n) {
      if (ec) return self->closeNow();
      self->buffer_.commit(n);
      self->continueHead();
    });
  }

  // Once the buffer's bytes are taken, the buffer goes.
  void settleBuffer() {
    if (buffer_.size() > 0) return;
    buffer_.shrink_to_fit();
    headCharge_.release();
  }

  void onHead(size_t end) {
    readingHead_ = false;
    server_.table.busy(slot_);
    const std::string_view head(static_cast<const char*>(buffer_.data().data()), end);
    // A folded line would be read as one with the next by some and as two
    // by others; it is refused, as HTTP/1.1 allows.
    if (foldsALine(head))
      return refuse(CloudError(CloudErrorCode::InvalidArguments, "a header line continues on the next"), 400);
    http::request_parser<http::empty_body> parser;
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    ErrorCode ec;
    parser.put(net::buffer(head.data(), head.size()), ec);
    if (ec || !parser.is_header_done())
      return refuse(CloudError(CloudErrorCode::InvalidArguments, "a malformed request"), 400);
    const auto& request = parser.get();
    method_ = std::string(standardView(request.method_string()));
    target_ = targetOf(request.method(), standardView(request.target()));
    keepAlive_ = request.keep_alive();
    version_ = request.version();
    expectContinue_ = beast::iequals(request[http::field::expect], "100-continue");
    const bool takesBody = request.method() == http::verb::post || request.method() == http::verb::put;
    const auto length = parser.content_length();
    const bool chunked = request.count(http::field::transfer_encoding) > 0;
    if (proxied_ && !takeForwardedAddress(request)) {
      buffer_.consume(end);
      settleBuffer();
      return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "too many connections from this address; try again"),
                    503, 1);
    }
    const std::string_view authorization = standardView(request[http::field::authorization]);
    const std::string_view bearer = "Bearer ";
    std::string token;
    if (authorization.substr(0, bearer.size()) == bearer) token = std::string(authorization.substr(bearer.size()));
    buffer_.consume(end);
    settleBuffer();

    bodyLength_ = length.value_or(0);
    // A request with neither a length nor a transfer coding has no body.
    declared_ = !chunked && (length || !takesBody);
    if (turnedAway_)
      return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "too many connections from this address; try again"),
                    503, 1);
    if (chunked || (takesBody && !length))
      return refuse(CloudError(CloudErrorCode::InvalidArguments, "a body needs a Content-Length"), 411);
    const bool upload = target_.route == Route::AssetUpload;
    const uint64_t limit = upload ? static_cast<uint64_t>(server_.store.rules().maxAssetBytes)
                                  : static_cast<uint64_t>(options().maxJsonBytes);
    if (bodyLength_ > limit)
      return refuse(CloudError(upload ? CloudErrorCode::AssetTooLarge : CloudErrorCode::LimitExceeded,
                               "the body is larger than " + std::to_string(limit) + " bytes"),
                    413);
    if (target_.route == Route::Unknown) return refuse(CloudError(CloudErrorCode::NotFound, "no such route"), 404);
    if (!takesBody && bodyLength_ > 0)
      return refuse(CloudError(CloudErrorCode::InvalidArguments, "this request takes no body"), 400);
    if (!isWellFormedToken(token))
      return refuse(CloudError(CloudErrorCode::NotAuthenticated, "a bearer token is needed"), 401);
    // The store's work blocks this thread, never a socket's wait.
    lowest().expires_never();
    std::string hash = sha256Hex(token);
    // A guess, or a token refused lately, costs no lookup and no one else
    // a wait.
    if (!server_.door.mayBeIssued(token, hash) || server_.refusedTokens.contains(hash)) return refuseToken();
    // A token that authenticated lately names its account without the
    // database: the account's shares come first, so a connection or a
    // request past them costs no lookup, and its lookup waits as the
    // account's. It never waits for the throttle; the database still
    // checks it.
    if (auto account = server_.recentTokens.find(hash); account && !account->empty()) {
      if (!admitAccount(*account)) return;
      return lookUp(std::move(hash), *account);
    }
    // An address (or a server) whose lookups failed lately waits for its
    // next one, holding no thread.
    const auto wait = server_.guesses.wait(address_);
    if (!wait) {
      Reply busy = errorReply(
          CloudError(CloudErrorCode::ServiceUnavailable, "too many refused tokens from this address; try again later"), 503);
      busy.retryAfter = 5;
      busy.close = true;
      return answer(std::move(busy));
    }
    if (*wait > Clock::duration::zero()) {
      if (!timer_) timer_.emplace(lowest().get_executor());
      timer_->expires_after(*wait);
      return timer_->async_wait([self = this->shared_from_this(), hash = std::move(hash)](ErrorCode ec) mutable {
        if (ec) return self->closeNow();
        self->lookUp(std::move(hash), {});
      });
    }
    lookUp(std::move(hash), {});
  }

  // A client guessing tokens gets one guess a connection.
  void refuseToken() {
    Reply refused = errorReply(CloudError(CloudErrorCode::NotAuthenticated, "the token is not valid"));
    refused.close = true;
    answer(std::move(refused));
  }

  // The lookup waits in the server's line (token_lookups.h) under the
  // account `known` names, else under the address, holding no thread; its
  // answer comes back on the connection's strand.
  void lookUp(std::string hash, std::string known) {
    auto self = this->shared_from_this();
    const std::string holder = known.empty() ? "address " + address_ : "account " + known;
    TokenLookup lookup;
    lookup.run = [self, hash, known] {
      auto caller = std::make_shared<std::string>();
      auto reply = std::make_shared<Reply>(errorReply(CloudError(CloudErrorCode::Internal, "the server failed on this request")));
      try {
        *reply = authenticate(self->server_.store, hash, *caller);
      } catch (const std::exception& e) {
        writeLogLine(std::cerr, std::string("zanvo-cloudd: a token lookup failed: ") + e.what());
      }
      net::post(self->lowest().get_executor(),
                [self, hash, known, caller, reply] { self->authenticated(hash, known, *caller, std::move(*reply)); });
    };
    lookup.gaveWay = [self] { net::post(self->lowest().get_executor(), [self] { self->lookupsFull(); }); };
    if (!server_.lookups.add(holder, std::move(lookup))) lookupsFull();
  }

  // The line was full and this lookup gave way to one of a holder that
  // waits for fewer.
  void lookupsFull() {
    Reply busy = errorReply(
        CloudError(CloudErrorCode::ServiceUnavailable, "too many sign-ins are waiting; try again"), 503);
    busy.retryAfter = 1;
    busy.close = bodyLength_ > 0;
    answer(std::move(busy));
  }

  void authenticated(const std::string& hash, const std::string& known, const std::string& caller, Reply refused) {
    if (refused.status == 0) server_.recentTokens.add(hash, caller);
    if (refused.status == 401) {
      // Only a lookup that failed costs its address (and the server).
      server_.recentTokens.remove(hash);
      server_.refusedTokens.add(hash);
      server_.guesses.charge(address_);
      caller_.clear();
      return refuseToken();
    }
    if (refused.status != 0) {
      refused.close = bodyLength_ > 0;
      return answer(std::move(refused));
    }
    if (caller != known) {
      leaveAccount();
      if (!admitAccount(caller)) return;
    }
    readBody();
  }

  // The connection and the request count under `account`; false when a
  // share of it refused them (and they were answered).
  bool admitAccount(const std::string& account) {
    caller_ = account;
    // No account holds more connections than its share of the table, nor
    // keeps one that holds less out of a full one.
    const ConnectionTable::Claim claim = server_.table.claim(slot_, caller_);
    if (claim != ConnectionTable::Claim::kHeld) {
      Reply busy = errorReply(
          CloudError(CloudErrorCode::ServiceUnavailable,
                     claim == ConnectionTable::Claim::kAtShare
                         ? "the account has too many connections open; try again"
                         : "the account holds the most of the server's connections from here; try again"),
          503);
      busy.retryAfter = 1;
      busy.close = true;
      answer(std::move(busy));
      return false;
    }
    jsonCharge_ = BudgetCharge(server_.jsonBytes, caller_);
    answerCharge_ = BudgetCharge(server_.answerBytes, caller_);
    uploadCharge_ = BudgetCharge(server_.uploadBytes, caller_);
    if (!server_.turns.enter(caller_)) {
      Reply busy = errorReply(
          CloudError(CloudErrorCode::ServiceUnavailable, "the account has too many requests at once; try again"), 429);
      busy.retryAfter = 1;
      busy.close = bodyLength_ > 0;
      answer(std::move(busy));
      return false;
    }
    entered_ = true;
    return true;
  }

  // A transfer's clock: it starts with transferWindowSeconds, each byte
  // moved buys 1/minTransferBytesPerSecond of a second, and at most the
  // window may be banked. A transfer that stalls, or crawls below the rate,
  // runs out within the window, whatever length it announced. A body's
  // bytes count as they are read; an answer's as the client acknowledges
  // them, for what the kernel took into its send queue has not reached the
  // client yet.
  void startTransfer() { transferDeadline_ = Clock::now() + std::chrono::seconds(options().transferWindowSeconds); }
  void moved(size_t n) {
    const auto cap = Clock::now() + std::chrono::seconds(options().transferWindowSeconds);
    const auto bought = std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / options().minTransferBytesPerSecond);
    transferDeadline_ = std::min(cap, transferDeadline_ + std::chrono::duration_cast<Clock::duration>(bought));
  }
  void armTransfer() { lowest().expires_at(transferDeadline_); }

  // An answer's clock: what the socket took of it, less what its send queue
  // still holds, is what the client took.
  void startAnswer() {
    startTransfer();
    answerSent_ = 0;
    answerTaken_ = 0;
    writing_ = true;
  }
  void sent(size_t n) {
    answerSent_ += n;
    countTaken();
  }
  void countTaken() {
    int queued = 0;
    if (::ioctl(lowest().socket().native_handle(), SIOCOUTQ, &queued) != 0) queued = 0;
    const int64_t taken = std::max(answerTaken_, answerSent_ - queued);
    moved(static_cast<size_t>(taken - answerTaken_));
    answerTaken_ = taken;
  }
  // While an answer goes out, its clock is looked at when it would run out:
  // a client still taking bytes at the pace has bought more time by then.
  void watchPace() {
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
  void pauseAnswer() {
    writing_ = false;
    if (!paceWatched_) return;
    paceWatched_ = false;
    ++paceRound_;
    timer_->cancel();
  }
  void resumeAnswer() {
    writing_ = true;
    transferDeadline_ = std::max(transferDeadline_, Clock::now() + std::chrono::seconds(options().transferWindowSeconds));
  }
  // A large answer's bytes wait in a bounded send queue, charged with it.
  int64_t boundSendQueue() {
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

  // Raises `charge` to `bytes`, or waits in its budget's queue until it can
  // (the socket unread, no thread held), at most queueSeconds; then
  // next(true), or next(false) when it cannot be had. The transfer's clock
  // stops meanwhile and starts again after.
  // A request's waits take queueSeconds in all, however many steps it
  // waits for.
  void chargeOrWait(BudgetCharge& charge, int64_t bytes, std::function<void(bool)> next, bool mayPassShare = false) {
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

  void readBody() {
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
  void readBodyNow() {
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

  void continueJsonBody() {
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
  void onJsonBody() {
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
  void chargeJson(int64_t bytes, std::function<void()> next, bool mayPassShare = false) {
    if (!jsonCharge_.couldGrowTo(bytes))
      return finish(errorReply(CloudError(CloudErrorCode::LimitExceeded, "the body holds too many values to be read"), 413));
    chargeOrWait(jsonCharge_, bytes, [this, next = std::move(next)](bool ok) {
      if (!ok) return finish(busyReply());
      next();
    }, mayPassShare);
  }

  void continueUpload() {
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

  // Room for the largest answer the request may build is taken before it
  // goes to the store (waiting for it if need be): a thousand listings
  // nobody reads would otherwise each build their page first and only then
  // find the budget spent.
  void dispatch() {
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

  void handleNow() {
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
  static int64_t buildingBytes(const Target& target) {
    if (target.route != Route::Json) return 0;
    if (target.operation == "query") return kQueryBuildBytes;
    if (target.operation == "fetch") return kFetchBuildBytes;
    return 0;
  }

  // The request's body is done with: its memory and file go, then the answer.
  void finish(Reply reply) {
    if (jsonCharge_.bytes() + uploadCharge_.bytes() > kTrimAfterBytes) large_ = true;
    std::string().swap(body_);
    jsonCharge_.release();
    removeUpload();
    uploadCharge_.release();
    answer(std::move(reply));
  }

  // An answer before the body was read: the connection cannot carry another
  // request after it.
  void refuse(const CloudError& error, int status, int retryAfter = 0) {
    Reply reply = errorReply(error, status);
    reply.retryAfter = retryAfter;
    reply.close = true;
    finish(std::move(reply));
  }
  void refuseBusy() {
    Reply reply = busyReply();
    reply.close = true;
    finish(std::move(reply));
  }

  void answer(Reply reply) {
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
  template <class Serializer, class Done>
  void writeSome(Serializer& serializer, Done done) {
    watchPace();
    http::async_write_some(stream_, serializer,
                           [self = this->shared_from_this(), &serializer, done](ErrorCode ec, size_t n) {
                             self->sent(n);
                             if (ec == http::error::need_buffer) return done(ErrorCode{});
                             if (ec || serializer.is_done()) return done(ec);
                             self->writeSome(serializer, done);
                           });
  }

  // An asset's bytes go out a piece at a time, each read from the database
  // when the one before is sent: one piece in memory, and no database
  // connection held while the client reads.
  struct Download {
    PgCloudStore::AssetSource source;
    int next = 0;
    std::shared_ptr<PgResult> piece;
    http::response<http::buffer_body> response;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
  };

  template <class Done>
  void sendAsset(PgCloudStore::AssetSource source, bool keepAlive, Done written) {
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
  template <class Done>
  void sendPiece(std::shared_ptr<Download> download, Done written) {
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

  template <class Done>
  void readPiece(std::shared_ptr<Download> download, Done written) {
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

  template <class Done>
  void writePiece(std::shared_ptr<Download> download, Done written) {
    writeSome(*download->serializer, [self = this->shared_from_this(), download, written](ErrorCode ec) {
      if (ec || download->serializer->is_done()) return written(ec, 0);
      self->sendPiece(download, written);
    });
  }

  // A request through a trusted proxy counts under the client it names,
  // and the log shows that client; false when that address has no room.
  template <class Request>
  bool takeForwardedAddress(const Request& request) {
    std::string forwarded;
    for (auto [line, end] = request.equal_range("X-Forwarded-For"); line != end; ++line) {
      if (!forwarded.empty()) forwarded += ',';
      forwarded.append(line->value().data(), line->value().size());
    }
    peer_ = connectionPeer_;
    std::string address = connectionAddress_;
    if (auto client = options().trustedProxies.forwardedClient(forwarded)) {
      peer_ = client->to_string();
      address = ConnectionTable::addressKey(*client);
    }
    address_ = address;
    return server_.table.moveTo(slot_, address);
  }

  // Stops sending, then reads and drops what the client still sends, so
  // that it reads the answer and not a reset: the rest of the body it
  // declared, on the transfer's pace; when it declared none (or over TLS,
  // where bytes on the wire are not the body's), until it closes, as nginx
  // lingers. At most kDrainBytes either way. The connection is leaving the
  // table meanwhile: it is never closed for a newcomer, so a client still
  // sending reads its answer whoever else wants the room.
  void closeGracefully() {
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

  void drain() {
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

  // How a charge of this request is ended for another account: an answer
  // by closing the connection; a body by stopping its reading, then 503.
  std::function<void()> giveWayOf(bool answer) {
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

  // Chosen to make room while idle. A head already whole, or bytes waiting
  // unread, are a request that came: it is read and answered (the table
  // closes the connection after it). Otherwise the head's read is
  // cancelled, and its handler closes the connection, unless the read had
  // taken bytes before (then they are read as a request).
  void closeIfSilent() {
    int unread = 0;
    if (!readingHead_ || (::ioctl(lowest().socket().native_handle(), FIONREAD, &unread) == 0 && unread > 0)) return;
    lowest().cancel();
  }

  void closeNow() {
    ErrorCode ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
  }

  void leaveAccount() {
    if (entered_) server_.turns.leave(caller_);
    entered_ = false;
  }
  void removeUpload() {
    if (uploadFd_ >= 0) ::close(uploadFd_);
    uploadFd_ = -1;
    if (uploadPath_.empty()) return;
    ::unlink(uploadPath_.c_str());
    uploadPath_.clear();
  }

  CloudServer::Impl& server_;
  Stream stream_;
  std::string peer_;                     // the log's: the client behind a trusted proxy
  const std::string connectionPeer_;     // the connection's own
  const std::string connectionAddress_;  // what the table counted it under at first
  std::string address_;                  // as the table and the throttles count it now
  const uint64_t slot_;  // in the connection table
  bool turnedAway_ = false;  // at a bound: every request is answered 503
  bool readingHead_ = false;  // waiting for a request's head, not whole yet
  const bool proxied_;   // from a trusted proxy
  std::array<char, kFirstRead> firstBytes_;
  beast::flat_buffer buffer_;
  BudgetCharge headCharge_;
  size_t headScanned_ = 0;
  Clock::time_point start_;
  std::string method_ = "-";
  Target target_;
  std::string caller_;
  bool keepAlive_ = true;
  unsigned version_ = 11;
  bool expectContinue_ = false;
  uint64_t bodyLength_ = 0;
  bool declared_ = false;   // the request gave its body's length
  uint64_t bodyTaken_ = 0;  // of its body, read from the connection
  std::string body_;
  BudgetCharge jsonCharge_;
  BudgetCharge answerCharge_;
  BudgetCharge uploadCharge_;
  int uploadFd_ = -1;
  std::string uploadPath_;
  uint64_t uploaded_ = 0;
  std::unique_ptr<char[]> chunk_;  // an upload's bytes on their way to its file
  std::unique_ptr<char[]> drainBuffer_;
  Clock::time_point transferDeadline_;
  int64_t answerSent_ = 0;   // bytes of the answer the socket took
  int64_t answerTaken_ = 0;  // of them, what the client acknowledged
  // Made at the first wait: for a token lookup, then an answer's pace.
  std::optional<net::steady_timer> timer_;
  bool paceWatched_ = false;
  uint64_t paceRound_ = 0;  // a watch of an earlier round finds it paused
  bool writing_ = false;
  bool queueBound_ = false;
  BudgetWait budgetWait_{lowest().get_executor()};  // chargeOrWait's
  Clock::duration queueLeft_{};  // of the request's time in budgets' queues
  bool entered_ = false;
  bool large_ = false;  // held much memory: give it back after
  uint64_t request_ = 0;    // requests begun on the connection
  bool givingWay_ = false;  // its body is ended for another account
  bool answerWaited_ = false;
  // A closing connection's reading of what its client still sends.
  Clock::time_point drainStart_;
  Clock::time_point drainEnd_;
  bool byPace_ = false;
  uint64_t drainLeft_ = 0;
};

}  // namespace

void startSession(CloudServer::Impl& server, beast::tcp_stream stream, std::string peer, const std::string& address,
                  uint64_t slot, bool proxied) {
  std::make_shared<Session<beast::tcp_stream>>(server, std::move(stream), std::move(peer), address, slot, proxied)
      ->start();
}

void startSession(CloudServer::Impl& server, beast::ssl_stream<beast::tcp_stream> stream, std::string peer,
                  const std::string& address, uint64_t slot, bool proxied) {
  std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(server, std::move(stream), std::move(peer), address,
                                                                  slot, proxied)
      ->start();
}

}  // namespace zanvo
