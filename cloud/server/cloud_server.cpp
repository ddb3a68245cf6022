#include "cloud/server/cloud_server.h"

#include <arpa/inet.h>

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cloud/account_file.h"
#include "cloud/cloud_protocol.h"
#include "cloud/crypto.h"

namespace zanvo {

namespace {

using Clock = std::chrono::steady_clock;

// What the pre-routing check learned about the request being served; the
// route handler and the logger run on the same thread right after it.
struct RequestState {
  std::string caller;
  Clock::time_point start;
};
thread_local RequestState currentRequest;

enum class Route { Account, Json, AssetUpload, AssetDownload, Unknown };

struct ParsedPath {
  Route route = Route::Unknown;
};

std::vector<std::string_view> segments(std::string_view path) {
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

Route routeOf(const std::string& method, const std::string& path) {
  if (path.empty() || path[0] != '/') return Route::Unknown;
  auto parts = segments(path);
  if (parts.size() == 2 && parts[0] == "v1" && parts[1] == "account" && method == "GET") return Route::Account;
  if (parts.size() < 3 || parts[0] != "v1" || !scopeFromName(parts[1])) return Route::Unknown;
  if (parts.size() == 3 && method == "POST" &&
      (parts[2] == "save" || parts[2] == "fetch" || parts[2] == "query" || parts[2] == "delete"))
    return Route::Json;
  if (parts.size() == 4 && parts[2] == "assets" && isAssetId(parts[3])) {
    if (method == "PUT") return Route::AssetUpload;
    if (method == "GET") return Route::AssetDownload;
  }
  return Route::Unknown;
}

void sendError(httplib::Response& res, const CloudError& error) {
  res.status = httpStatusOf(error.code);
  res.set_content(encodeError(error), "application/json");
}

void sendJson(httplib::Response& res, std::string body) {
  res.status = 200;
  res.set_content(std::move(body), "application/json");
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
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
  std::unique_ptr<httplib::Server> server;

  Impl(PgCloudStore& s, ServerOptions o, std::ostream& l) : store(s), options(std::move(o)), log(l) {}

  httplib::Server::HandlerResponse check(const httplib::Request& req, httplib::Response& res) {
    currentRequest = RequestState{"-", Clock::now()};
    const Route route = routeOf(req.method, req.path);
    const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    const bool hasLength = req.has_header("Content-Length");
    const uint64_t length = hasLength ? req.get_header_value<uint64_t>("Content-Length") : 0;
    const bool hasBody = chunked || length > 0;
    auto refuse = [&](CloudError error, int status) {
      sendError(res, error);
      res.status = status;
      // The body stays unread: the connection cannot carry another request.
      if (hasBody) res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    };
    if (hasBody && (chunked || !hasLength))
      return refuse(CloudError(CloudErrorCode::InvalidArguments, "a body needs a Content-Length"), 411);
    const uint64_t limit = route == Route::AssetUpload ? static_cast<uint64_t>(store.rules().maxAssetBytes)
                                                       : static_cast<uint64_t>(options.maxJsonBytes);
    if (length > limit) {
      const CloudErrorCode code = route == Route::AssetUpload ? CloudErrorCode::AssetTooLarge : CloudErrorCode::LimitExceeded;
      return refuse(CloudError(code, "the body is larger than " + std::to_string(limit) + " bytes"), 413);
    }
    if (route == Route::Unknown) return httplib::Server::HandlerResponse::Unhandled;
    const std::string authorization = req.get_header_value("Authorization");
    const std::string_view bearer = "Bearer ";
    std::string_view token;
    if (authorization.compare(0, bearer.size(), bearer) == 0) token = std::string_view(authorization).substr(bearer.size());
    if (!isWellFormedToken(token))
      return refuse(CloudError(CloudErrorCode::NotAuthenticated, "a bearer token is needed"), 401);
    auto user = store.authenticate(sha256Hex(token));
    if (!user) return refuse(user.error(), httpStatusOf(user.error().code));
    currentRequest.caller = std::move(*user);
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void handleJson(const httplib::Request& req, httplib::Response& res) {
    const CloudScope scope = *scopeFromName(req.matches[1].str());
    const std::string operation = req.matches[2].str();
    const std::string& caller = currentRequest.caller;
    if (operation == "save") {
      auto input = decodeSaveRequest(req.body);
      if (!input) return sendError(res, input.error());
      auto saved = store.save(scope, caller, *input);
      if (!saved) return sendError(res, saved.error());
      return sendJson(res, encodeSaved(*saved));
    }
    if (operation == "query") {
      auto query = decodeQueryRequest(req.body);
      if (!query) return sendError(res, query.error());
      auto page = store.query(scope, caller, *query);
      if (!page) return sendError(res, page.error());
      return sendJson(res, encodeQueryPage(*page));
    }
    auto name = decodeNameRequest(req.body);
    if (!name) return sendError(res, name.error());
    if (operation == "fetch") {
      auto record = store.fetch(scope, caller, *name);
      if (!record) return sendError(res, record.error());
      return sendJson(res, encodeRecordAnswer(*record));
    }
    auto status = store.remove(scope, caller, *name);
    if (!status) return sendError(res, status.error());
    sendJson(res, "{}");
  }

  void handleUpload(const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[2].str();
    auto status = store.putAsset(currentRequest.caller, id, req.body);
    if (!status) return sendError(res, status.error());
    sendJson(res, nlohmann::json{{"asset", id}, {"size", req.body.size()}}.dump());
  }

  void handleDownload(const httplib::Request& req, httplib::Response& res) {
    const CloudScope scope = *scopeFromName(req.matches[1].str());
    const std::string id = req.matches[2].str();
    const std::string name = req.get_param_value("recordName");
    const std::string key = req.get_param_value("key");
    if (auto status = checkRecordName(name); !status) return sendError(res, status.error());
    if (auto status = checkFieldKey(key); !status) return sendError(res, status.error());
    if (req.has_param("zone"))
      if (auto status = checkZone(req.get_param_value("zone")); !status) return sendError(res, status.error());
    auto data = store.getAsset(scope, currentRequest.caller, name, key, id);
    if (!data) return sendError(res, data.error());
    std::shared_ptr<PgResult> result = std::move(*data);
    const std::string_view bytes = result->text(0, 0);
    res.status = 200;
    res.set_content_provider(bytes.size(), "application/octet-stream",
                             [result, bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t n = std::min<size_t>(length, 256 * 1024);
                               return sink.write(bytes.data() + offset, n);
                             });
  }

  void logLine(const httplib::Request& req, const httplib::Response& res) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - currentRequest.start).count();
    std::lock_guard lock(logMu);
    log << utcNow() << ' ' << req.remote_addr << ' ' << req.method << ' ' << req.path << ' ' << res.status << ' '
        << (currentRequest.caller.empty() ? "-" : currentRequest.caller) << ' ' << millis << "ms\n";
    log.flush();
    currentRequest = RequestState{"-", Clock::now()};
  }
};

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
    auto server = std::make_unique<httplib::SSLServer>(o.tlsCertificate.c_str(), o.tlsKey.c_str());
    if (!server->is_valid()) return CloudError(CloudErrorCode::InvalidArguments, "cannot load the TLS certificate or key");
    impl_->server = std::move(server);
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& server = *impl_->server;
  const int threads = std::max(1, o.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_payload_max_length(static_cast<size_t>(std::max<int64_t>(impl_->store.rules().maxAssetBytes, o.maxJsonBytes)));
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(o.keepAliveSeconds);
  server.set_read_timeout(60);
  server.set_write_timeout(60);
  Impl* impl = impl_.get();
  server.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) { return impl->check(req, res); });
  server.Get("/v1/account", [impl](const httplib::Request&, httplib::Response& res) {
    const CloudRules& rules = impl->store.rules();
    sendJson(res, encodeAccountInfo(CloudAccountInfo{currentRequest.caller, rules.moderatorIds, rules.maxAssetBytes}));
  });
  server.Post(R"(/v1/(private|public)/(save|fetch|query|delete))",
              [impl](const httplib::Request& req, httplib::Response& res) { impl->handleJson(req, res); });
  server.Put(R"(/v1/(private|public)/assets/([0-9a-f]{64}))",
             [impl](const httplib::Request& req, httplib::Response& res) { impl->handleUpload(req, res); });
  server.Get(R"(/v1/(private|public)/assets/([0-9a-f]{64}))",
             [impl](const httplib::Request& req, httplib::Response& res) { impl->handleDownload(req, res); });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) sendError(res, CloudError(CloudErrorCode::NotFound, "no such route"));
    else if (res.body.empty()) res.set_content(encodeError(CloudError(CloudErrorCode::InvalidArguments, "bad request")), "application/json");
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, CloudError(CloudErrorCode::Internal, "the server failed on this request"));
  });
  server.set_logger([impl](const httplib::Request& req, const httplib::Response& res) { impl->logLine(req, res); });

  int port = o.port;
  if (port == 0) {
    port = server.bind_to_any_port(o.host);
    if (port < 0) return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host);
  } else if (!server.bind_to_port(o.host, port)) {
    return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host + ":" + std::to_string(port));
  }
  return port;
}

void CloudServer::run() { impl_->server->listen_after_bind(); }

void CloudServer::stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace zanvo
