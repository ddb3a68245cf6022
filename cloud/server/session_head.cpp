// A connection's request head: waiting for it, reading it within its
// bounds, and finding whose request it is (the token, its lookup and the
// throttle of failed ones, the account's shares).
#include "cloud/server/session.h"

#include <iostream>
#include <limits>

#include "cloud/account_file.h"
#include "cloud/crypto.h"
#include "cloud/server/log_line.h"
#include "cloud/server/request_head.h"

namespace zanvo {
namespace session_stages {

namespace {

std::string_view standardView(beast::string_view text) { return std::string_view(text.data(), text.size()); }

}  // namespace

// How long a new connection may wait for its first byte, and a request
// for its head: shorter when the server is crowded, so that sockets that
// say nothing, or a byte, make room sooner.
template <class Stream>
int Session<Stream>::headSeconds() const {
  const int wait = options().headerSeconds;
  return server_.table.crowded() || turnedAway_ ? std::min(wait, options().crowdedHeaderSeconds) : wait;
}

// A request's own deadline starts with its first byte.
template <class Stream>
void Session<Stream>::waitForRequest(bool first) {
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

template <class Stream>
void Session<Stream>::readHead() {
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
template <class Stream>
void Session<Stream>::continueHead() {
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
template <class Stream>
void Session<Stream>::settleBuffer() {
  if (buffer_.size() > 0) return;
  buffer_.shrink_to_fit();
  headCharge_.release();
}

template <class Stream>
void Session<Stream>::onHead(size_t end) {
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
template <class Stream>
void Session<Stream>::refuseToken() {
  Reply refused = errorReply(CloudError(CloudErrorCode::NotAuthenticated, "the token is not valid"));
  refused.close = true;
  answer(std::move(refused));
}

// The lookup waits in the server's line (token_lookups.h) under the
// account `known` names, else under the address, holding no thread; its
// answer comes back on the connection's strand.
template <class Stream>
void Session<Stream>::lookUp(std::string hash, std::string known) {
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
template <class Stream>
void Session<Stream>::lookupsFull() {
  Reply busy = errorReply(
      CloudError(CloudErrorCode::ServiceUnavailable, "too many sign-ins are waiting; try again"), 503);
  busy.retryAfter = 1;
  busy.close = bodyLength_ > 0;
  answer(std::move(busy));
}

template <class Stream>
void Session<Stream>::authenticated(const std::string& hash, const std::string& known, const std::string& caller,
                                    Reply refused) {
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
template <class Stream>
bool Session<Stream>::admitAccount(const std::string& account) {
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

// A request through a trusted proxy counts under the client it names,
// and the log shows that client; false when that address has no room.
template <class Stream>
template <class Request>
bool Session<Stream>::takeForwardedAddress(const Request& request) {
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

// Both kinds of connection.
template int PlainSession::headSeconds() const;
template int TlsSession::headSeconds() const;
template void PlainSession::waitForRequest(bool first);
template void TlsSession::waitForRequest(bool first);
template void PlainSession::readHead();
template void TlsSession::readHead();
template void PlainSession::continueHead();
template void TlsSession::continueHead();
template void PlainSession::settleBuffer();
template void TlsSession::settleBuffer();
template void PlainSession::onHead(size_t end);
template void TlsSession::onHead(size_t end);
template void PlainSession::refuseToken();
template void TlsSession::refuseToken();
template void PlainSession::lookUp(std::string hash, std::string known);
template void TlsSession::lookUp(std::string hash, std::string known);
template void PlainSession::lookupsFull();
template void TlsSession::lookupsFull();
template void PlainSession::authenticated(const std::string& hash, const std::string& known,
                                          const std::string& caller, Reply refused);
template void TlsSession::authenticated(const std::string& hash, const std::string& known, const std::string& caller,
                                        Reply refused);
template bool PlainSession::admitAccount(const std::string& account);
template bool TlsSession::admitAccount(const std::string& account);

}  // namespace session_stages
}  // namespace zanvo
