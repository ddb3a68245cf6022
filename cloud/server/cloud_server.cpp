#include "cloud/server/cloud_server.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cloud/account_file.h"
#include "cloud/cloud_protocol.h"
#include "cloud/crypto.h"

namespace zanvo {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

enum class Route { Account, Json, AssetUpload, AssetDownload, Unknown };

// What a request names: its route and, for the scoped ones, the scope and
// the operation or asset id.
struct Target {
  Route route = Route::Unknown;
  CloudScope scope = CloudScope::Private;
  std::string operation;  // save, fetch, query, delete; or the asset id
  std::string path;
  std::string query;  // after '?'
};

std::string_view standardView(beast::string_view text) { return std::string_view(text.data(), text.size()); }

std::vector<std::string_view> pathSegments(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

Target targetOf(http::verb method, std::string_view text) {
  Target target;
  const size_t question = text.find('?');
  target.path = std::string(text.substr(0, question));
  if (question != std::string_view::npos) target.query = std::string(text.substr(question + 1));
  const std::string& path = target.path;
  if (path.empty() || path[0] != '/') return target;
  auto parts = pathSegments(path);
  if (parts.size() == 2 && parts[0] == "v1" && parts[1] == "account" && method == http::verb::get) {
    target.route = Route::Account;
    return target;
  }
  if (parts.size() < 3 || parts[0] != "v1" || !scopeFromName(parts[1])) return target;
  target.scope = *scopeFromName(parts[1]);
  if (parts.size() == 3 && method == http::verb::post &&
      (parts[2] == "save" || parts[2] == "fetch" || parts[2] == "query" || parts[2] == "delete")) {
    target.route = Route::Json;
    target.operation = std::string(parts[2]);
  } else if (parts.size() == 4 && parts[2] == "assets" && isAssetId(parts[3])) {
    target.operation = std::string(parts[3]);
    if (method == http::verb::put) target.route = Route::AssetUpload;
    if (method == http::verb::get) target.route = Route::AssetDownload;
  }
  return target;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query string's value of `name`, percent-decoded ('+' is a space); none
// when absent or badly encoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      const std::string_view raw = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      std::string value;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          value += ' ';
        } else if (raw[i] == '%') {
          if (i + 2 >= raw.size()) return std::nullopt;
          const int high = hexValue(raw[i + 1]);
          const int low = hexValue(raw[i + 2]);
          if (high < 0 || low < 0) return std::nullopt;
          value += static_cast<char>(high * 16 + low);
          i += 2;
        } else {
          value += raw[i];
        }
      }
      return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// An answer: JSON, or an asset sent a piece at a time.
struct Reply {
  int status = 200;
  std::string body;
  std::optional<PgCloudStore::AssetSource> asset;  // when set, the answer is its bytes
  bool close = false;
};

Reply jsonReply(std::string body) { return Reply{200, std::move(body), std::nullopt, false}; }

Reply errorReply(const CloudError& error, int status = 0) {
  return Reply{status ? status : httpStatusOf(error.code), encodeError(error), std::nullopt, false};
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

struct CloudServer::Impl {
  PgCloudStore& store;
  ServerOptions options;
  std::ostream& log;
  std::mutex logMu;
  std::atomic<int> connections{0};
  std::atomic<int64_t> jsonBytesInFlight{0};
  std::atomic<int64_t> answerBytesInFlight{0};
  std::mutex activeMu;
  std::unordered_map<std::string, int> active;  // requests in work per account
  std::optional<ssl::context> tls;
  net::io_context io;
  tcp::acceptor acceptor{io};

  Impl(PgCloudStore& s, ServerOptions o, std::ostream& l)
      : store(s), options(std::move(o)), log(l), io(std::max(1, options.threads)) {}

  // Counts a request of `caller` in; false when it has too many already.
  bool enter(const std::string& caller) {
    std::lock_guard lock(activeMu);
    int& count = active[caller];
    if (count >= options.maxRequestsPerAccount) {
      if (count == 0) active.erase(caller);
      return false;
    }
    ++count;
    return true;
  }
  void leave(const std::string& caller) {
    std::lock_guard lock(activeMu);
    auto it = active.find(caller);
    if (it != active.end() && --it->second <= 0) active.erase(it);
  }

  void accept();
  template <class Stream>
  void startSession(Stream stream, std::string peer);

  // The work of one request; blocks on the database.
  Reply authenticate(const std::string& token, std::string& caller);
  Reply handle(const Target& target, const std::string& caller, const std::string& body,
               const std::string& uploadPath);

  void logLine(const std::string& peer, const std::string& method, const std::string& path, int status,
               const std::string& caller, Clock::time_point start) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::lock_guard lock(logMu);
    log << utcNow() << ' ' << peer << ' ' << method << ' ' << (path.empty() ? "-" : path) << ' ' << status << ' '
        << (caller.empty() ? "-" : caller) << ' ' << millis << "ms\n";
    log.flush();
  }
};

Reply CloudServer::Impl::authenticate(const std::string& token, std::string& caller) {
  auto user = store.authenticate(sha256Hex(token));
  if (!user) return errorReply(user.error());
  caller = std::move(*user);
  return Reply{0, {}, std::nullopt, false};
}

Reply CloudServer::Impl::handle(const Target& target, const std::string& caller, const std::string& body,
                                const std::string& uploadPath) {
  switch (target.route) {
    case Route::Account: {
      const CloudRules& rules = store.rules();
      return jsonReply(encodeAccountInfo(CloudAccountInfo{caller, rules.moderatorIds, rules.maxAssetBytes}));
    }
    case Route::Json: {
      const CloudScope scope = target.scope;
      const std::string& operation = target.operation;
      if (operation == "save") {
        auto input = decodeSaveRequest(body);
        if (!input) return errorReply(input.error());
        auto saved = store.save(scope, caller, *input);
        if (!saved) return errorReply(saved.error());
        return jsonReply(encodeSaved(*saved));
      }
      if (operation == "query") {
        auto query = decodeQueryRequest(body);
        if (!query) return errorReply(query.error());
        auto page = store.query(scope, caller, *query);
        if (!page) return errorReply(page.error());
        return jsonReply(encodeQueryPage(*page));
      }
      auto name = decodeNameRequest(body);
      if (!name) return errorReply(name.error());
      if (operation == "fetch") {
        auto record = store.fetch(scope, caller, *name);
        if (!record) return errorReply(record.error());
        return jsonReply(encodeRecordAnswer(*record));
      }
      auto status = store.remove(scope, caller, *name);
      if (!status) return errorReply(status.error());
      return jsonReply("{}");
    }
    case Route::AssetUpload: {
      auto size = store.putAsset(caller, target.operation, uploadPath);
      if (!size) return errorReply(size.error());
      return jsonReply(nlohmann::json{{"asset", target.operation}, {"size", *size}}.dump());
    }
    case Route::AssetDownload: {
      const std::string name = queryValue(target.query, "recordName").value_or("");
      const std::string key = queryValue(target.query, "key").value_or("");
      if (auto status = checkRecordName(name); !status) return errorReply(status.error());
      if (auto status = checkFieldKey(key); !status) return errorReply(status.error());
      if (auto zone = queryValue(target.query, "zone"))
        if (auto status = checkZone(*zone); !status) return errorReply(status.error());
      auto source = store.openAsset(target.scope, caller, name, key, target.operation);
      if (!source) return errorReply(source.error());
      return Reply{200, {}, std::move(*source), false};
    }
    case Route::Unknown:
      break;
  }
  return errorReply(CloudError(CloudErrorCode::NotFound, "no such route"));
}

namespace {

// One connection: requests one after another, each read, checked, served
// and answered. Every step runs on the connection's strand.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(CloudServer::Impl& server, Stream stream, std::string peer)
      : server_(server), stream_(std::move(stream)), peer_(std::move(peer)),
        buffer_(static_cast<size_t>(server.options.maxHeaderBytes) + 64 * 1024) {}
  ~Session() {
    leaveAccount();
    releaseJsonBudget();
    releaseAnswerBudget();
    removeUpload();
    server_.connections.fetch_sub(1);
  }

  void start() {
    if constexpr (kTls) {
      lowest().expires_after(std::chrono::seconds(server_.options.headerSeconds));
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

  // A kept-alive connection may idle for the keep-alive time; the request's
  // own deadline starts with its first byte.
  void waitForRequest(bool first) {
    if (buffer_.size() > 0) return readHeader();
    lowest().expires_after(std::chrono::seconds(first ? options().headerSeconds : options().keepAliveSeconds));
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](ErrorCode ec, size_t n) {
      if (ec) return self->closeNow();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    start_ = Clock::now();
    caller_.clear();
    method_ = "-";
    target_ = Target{};
    headerParser_.emplace();
    headerParser_->header_limit(static_cast<uint32_t>(options().maxHeaderBytes));
    // The length is judged against the route's own limit once the headers are in.
    headerParser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    lowest().expires_at(start_ + std::chrono::seconds(options().headerSeconds));
    http::async_read_header(stream_, buffer_, *headerParser_,
                            [self = this->shared_from_this()](ErrorCode ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(ErrorCode ec) {
    if (ec) {
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return refuse(CloudError(CloudErrorCode::LimitExceeded, "the request's headers are too large"), 431);
      // A request the parser refused gets 400; a connection that broke off
      // or ran out of time just closes.
      const bool malformed = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
      if (malformed) return refuse(CloudError(CloudErrorCode::InvalidArguments, "a malformed request"), 400);
      return closeNow();
    }

    const auto& request = headerParser_->get();
    method_ = std::string(standardView(request.method_string()));
    target_ = targetOf(request.method(), standardView(request.target()));
    keepAlive_ = request.keep_alive();
    const bool takesBody = request.method() == http::verb::post || request.method() == http::verb::put;
    const auto length = headerParser_->content_length();
    bodyLength_ = length.value_or(0);
    if (request.count(http::field::transfer_encoding) > 0 || (takesBody && !length))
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

    const std::string_view authorization = standardView(request[http::field::authorization]);
    const std::string_view bearer = "Bearer ";
    std::string token;
    if (authorization.substr(0, bearer.size()) == bearer) token = std::string(authorization.substr(bearer.size()));
    if (!isWellFormedToken(token))
      return refuse(CloudError(CloudErrorCode::NotAuthenticated, "a bearer token is needed"), 401);
    // The store's work blocks this thread, never a socket's wait.
    lowest().expires_never();
    std::string caller;
    Reply refused = server_.authenticate(token, caller);
    if (refused.status != 0) {
      refused.close = bodyLength_ > 0;
      return answer(std::move(refused));
    }
    if (!server_.enter(caller)) {
      Reply busy = errorReply(
          CloudError(CloudErrorCode::ServiceUnavailable, "the account has too many requests at once; try again"), 429);
      busy.close = bodyLength_ > 0;
      return answer(std::move(busy));
    }
    entered_ = true;
    caller_ = std::move(caller);
    readBody();
  }

  // The body's deadline: the headers' time plus its length at the slowest
  // rate a client may send.
  Clock::time_point bodyDeadline() const {
    const int64_t seconds = options().headerSeconds + static_cast<int64_t>(bodyLength_) / options().minBodyBytesPerSecond;
    return Clock::now() + std::chrono::seconds(seconds);
  }

  void readBody() {
    // An empty asset is an asset all the same: it gets its (empty) file.
    if (bodyLength_ == 0 && target_.route != Route::AssetUpload) return dispatch();
    if (beast::iequals(headerParser_->get()[http::field::expect], "100-continue")) {
      auto going = std::make_shared<http::response<http::empty_body>>(http::status::continue_, headerParser_->get().version());
      lowest().expires_after(std::chrono::seconds(options().writeSeconds));
      return http::async_write(stream_, *going, [self = this->shared_from_this(), going](ErrorCode ec, size_t) {
        if (ec) return self->closeNow();
        self->readBodyNow();
      });
    }
    readBodyNow();
  }

  void readBodyNow() {
    if (target_.route == Route::AssetUpload) {
      const std::string folder = options().uploadFolder.empty() ? std::filesystem::temp_directory_path().string()
                                                                : options().uploadFolder;
      std::string path = folder + "/zanvo-upload-XXXXXX";
      const int fd = ::mkstemp(path.data());
      if (fd < 0)
        return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
      ::close(fd);
      uploadPath_ = path;
      fileParser_.emplace(std::move(*headerParser_));
      fileParser_->body_limit(bodyLength_);
      ErrorCode opened;
      fileParser_->get().body().open(uploadPath_.c_str(), beast::file_mode::write, opened);
      if (opened) return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server cannot take uploads now"), 503);
      lowest().expires_at(bodyDeadline());
      return http::async_read(stream_, buffer_, *fileParser_, [self = this->shared_from_this()](ErrorCode ec, size_t) {
        if (ec) return self->closeNow();
        self->fileParser_->get().body().close();
        self->dispatch();
      });
    }
    // JSON bodies wait in memory: all of them together have a budget.
    const int64_t length = static_cast<int64_t>(bodyLength_);
    if (server_.jsonBytesInFlight.fetch_add(length) + length > options().maxJsonBytesInFlight) {
      server_.jsonBytesInFlight.fetch_sub(length);
      return refuse(CloudError(CloudErrorCode::ServiceUnavailable, "the server is busy; try again"), 503);
    }
    jsonBudget_ = length;
    bodyParser_.emplace(std::move(*headerParser_));
    bodyParser_->body_limit(bodyLength_);
    lowest().expires_at(bodyDeadline());
    http::async_read(stream_, buffer_, *bodyParser_, [self = this->shared_from_this()](ErrorCode ec, size_t) {
      if (ec) return self->closeNow();
      self->dispatch();
    });
  }

  void dispatch() {
    lowest().expires_never();
    static const std::string kNoBody;
    const std::string& body = bodyParser_ ? bodyParser_->get().body() : kNoBody;
    Reply reply = server_.handle(target_, caller_, body, uploadPath_);
    releaseJsonBudget();
    bodyParser_.reset();
    fileParser_.reset();
    removeUpload();
    answer(std::move(reply));
  }

  // An answer before the body was read: the connection cannot carry another
  // request after it.
  void refuse(const CloudError& error, int status) {
    Reply reply = errorReply(error, status);
    reply.close = true;
    answer(std::move(reply));
  }

  void answer(Reply reply) {
    leaveAccount();
    // What waits for a slow reader is bounded all together, or a few
    // thousand unread answers would hold gigabytes.
    const int64_t held = reply.asset ? std::min(reply.asset->size, kAssetChunkBytes)
                                     : static_cast<int64_t>(reply.body.size());
    if (held > options().smallAnswerBytes) {
      if (server_.answerBytesInFlight.fetch_add(held) + held > options().maxAnswerBytesInFlight) {
        server_.answerBytesInFlight.fetch_sub(held);
        const bool close = reply.close;
        reply = errorReply(CloudError(CloudErrorCode::ServiceUnavailable, "the server is busy; try again"), 503);
        reply.close = close;
      } else {
        answerBudget_ = held;
      }
    }
    const bool keepAlive = keepAlive_ && !reply.close;
    const int status = reply.status;
    size_t size = reply.body.size();
    auto written = [self = this->shared_from_this(), keepAlive, status](ErrorCode ec, size_t) {
      self->releaseAnswerBudget();
      self->server_.logLine(self->peer_, self->method_, self->target_.path, status, self->caller_, self->start_);
      if (ec) return self->closeNow();
      if (!keepAlive) return self->closeGracefully();
      self->waitForRequest(false);
    };
    if (reply.asset) return sendAsset(std::move(*reply.asset), keepAlive, std::move(written));
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
    response->set(http::field::content_type, "application/json");
    response->body() = std::move(reply.body);
    response->keep_alive(keepAlive);
    response->prepare_payload();
    lowest().expires_at(writeDeadline(size));
    http::async_write(stream_, *response, [response, written](ErrorCode ec, size_t n) { written(ec, n); });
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
    lowest().expires_after(std::chrono::seconds(options().writeSeconds));
    http::async_write_header(stream_, *download->serializer,
                             [self = this->shared_from_this(), download, written](ErrorCode ec, size_t n) {
                               if (ec) return written(ec, n);
                               self->sendPiece(download, written);
                             });
  }

  template <class Done>
  void sendPiece(std::shared_ptr<Download> download, Done written) {
    auto& body = download->response.body();
    download->piece.reset();
    if (download->next >= download->source.pieces()) {
      body.data = nullptr;
      body.more = false;
    } else {
      auto piece = server_.store.assetPiece(download->source, download->next++);
      // The status went out already: a piece that cannot be read ends the
      // connection, and the client sees a short body.
      if (!piece) return written(net::error::make_error_code(net::error::connection_aborted), 0);
      download->piece = std::move(*piece);
      const std::string_view bytes = download->piece->text(0, 0);
      body.data = const_cast<char*>(bytes.data());
      body.size = bytes.size();
      body.more = true;
    }
    lowest().expires_at(writeDeadline(body.data ? body.size : 0));
    http::async_write(stream_, *download->serializer,
                      [self = this->shared_from_this(), download, written](ErrorCode ec, size_t n) {
                        if (ec == http::error::need_buffer) ec = {};
                        if (ec || download->serializer->is_done()) return written(ec, n);
                        self->sendPiece(download, written);
                      });
  }

  Clock::time_point writeDeadline(size_t size) const {
    return Clock::now() + std::chrono::seconds(options().writeSeconds +
                                               static_cast<int64_t>(size) / options().minBodyBytesPerSecond);
  }

  // Stops sending, then reads what the client still sends for a moment, so
  // that the answer is not lost to a reset of the connection.
  void closeGracefully() {
    ErrorCode ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    lowest().expires_after(std::chrono::seconds(1));
    drain();
  }

  void drain() {
    auto scratch = std::make_shared<std::array<char, 16384>>();
    lowest().async_read_some(net::buffer(*scratch), [self = this->shared_from_this(), scratch](ErrorCode ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (4u << 20)) return self->closeNow();
      self->drain();
    });
  }

  void closeNow() {
    ErrorCode ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
  }

  void leaveAccount() {
    if (entered_) server_.leave(caller_);
    entered_ = false;
  }
  void releaseAnswerBudget() {
    if (answerBudget_ > 0) server_.answerBytesInFlight.fetch_sub(answerBudget_);
    answerBudget_ = 0;
  }
  void releaseJsonBudget() {
    if (jsonBudget_ > 0) server_.jsonBytesInFlight.fetch_sub(jsonBudget_);
    jsonBudget_ = 0;
  }
  void removeUpload() {
    if (uploadPath_.empty()) return;
    ::unlink(uploadPath_.c_str());
    uploadPath_.clear();
  }

  CloudServer::Impl& server_;
  Stream stream_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> headerParser_;
  std::optional<http::request_parser<http::string_body>> bodyParser_;
  std::optional<http::request_parser<http::file_body>> fileParser_;
  Clock::time_point start_;
  std::string method_ = "-";
  Target target_;
  std::string caller_;
  bool keepAlive_ = true;
  uint64_t bodyLength_ = 0;
  int64_t jsonBudget_ = 0;
  int64_t answerBudget_ = 0;
  bool entered_ = false;
  std::string uploadPath_;
  size_t drained_ = 0;
};

}  // namespace

template <class Stream>
void CloudServer::Impl::startSession(Stream stream, std::string peer) {
  std::make_shared<Session<Stream>>(*this, std::move(stream), std::move(peer))->start();
}

void CloudServer::Impl::accept() {
  acceptor.async_accept(net::make_strand(io), [this](ErrorCode ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) {
      if (connections.fetch_add(1) >= options.maxConnections) {
        connections.fetch_sub(1);
        ErrorCode ignored;
        socket.close(ignored);
      } else {
        ErrorCode ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const auto remote = socket.remote_endpoint(ignored);
        std::string peer = ignored ? std::string("-") : remote.address().to_string();
        if (tls) startSession(beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(peer));
        else startSession(beast::tcp_stream(std::move(socket)), std::move(peer));
      }
    }
    accept();
  });
}

CloudServer::CloudServer(PgCloudStore& store, ServerOptions options, std::ostream& log)
    : impl_(std::make_unique<Impl>(store, std::move(options), log)) {}

CloudServer::~CloudServer() = default;

CloudResult<int> CloudServer::bind() {
  auto& o = impl_->options;
  const bool tls = !o.tlsCertificate.empty() || !o.tlsKey.empty();
  if (tls && (o.tlsCertificate.empty() || o.tlsKey.empty()))
    return CloudError(CloudErrorCode::InvalidArguments, "TLS needs both a certificate and a key");
  if (!tls && !isLoopbackHost(o.host))
    return CloudError(CloudErrorCode::InvalidArguments,
                      "without TLS the server listens on loopback only; give --tls-cert and --tls-key for " + o.host);
  if (tls) {
    auto& context = impl_->tls.emplace(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    ErrorCode certificate, key;
    context.use_certificate_chain_file(o.tlsCertificate, certificate);
    context.use_private_key_file(o.tlsKey, ssl::context::pem, key);
    if (certificate || key) return CloudError(CloudErrorCode::InvalidArguments, "cannot load the TLS certificate or key");
  }
  ErrorCode ec;
  const auto address = net::ip::make_address(o.host == "localhost" ? "127.0.0.1" : o.host, ec);
  if (ec) return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(o.listenBacklog, ec);
  if (ec) return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host + ":" + std::to_string(o.port));
  return static_cast<int>(acceptor.local_endpoint().port());
}

void CloudServer::run() {
  impl_->accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < impl_->options.threads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& thread : threads) thread.join();
}

void CloudServer::stop() { impl_->io.stop(); }

}  // namespace zanvo
