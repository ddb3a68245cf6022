#include "cloud/http_cloud_database.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/testing/blocking.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

// A stand-in for a busy zanvo-cloudd: each delete or save gets the next of
// a list of answers (a status, and Retry-After when not empty), then 200.
class BusyServer {
 public:
  struct Answer {
    int status;
    std::string retryAfter;
  };
  explicit BusyServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    server_.Post("/v1/private/(delete|save)", [this](const httplib::Request&, httplib::Response& response) {
      const size_t n = requests_++;
      if (n >= answers_.size()) return response.set_content("{}", "application/json");
      response.status = answers_[n].status;
      if (!answers_[n].retryAfter.empty()) response.set_header("Retry-After", answers_[n].retryAfter);
      response.set_content(R"({"error": {"code": "serviceUnavailable", "message": "busy"}})", "application/json");
    });
    // Bound, the socket listens: connections wait for the thread to take them.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~BusyServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  std::vector<Answer> answers_;
  httplib::Server server_;
  std::atomic<int> requests_{0};
  int port_ = 0;
  std::thread thread_;
};

// A refusal with Retry-After is sent again after that wait, a few times;
// one without it (the database is down) is the answer.
TEST(HttpCloudDatabase, SendsAgainWhatABusyServerRefusedWithRetryAfter) {
  const struct {
    const char* what;
    std::vector<BusyServer::Answer> answers;
    bool succeeds;
    int requests;
  } cases[] = {
      {"busy twice", {{503, "0"}, {503, "0"}}, true, 3},
      {"too many of the account's requests", {{429, "0"}}, true, 2},
      {"busy throughout", {{503, "0"}, {503, "0"}, {503, "0"}, {503, "0"}, {503, "0"}}, false, 4},
      {"the database down", {{503, ""}}, false, 1},
      {"a wait that is no number of seconds", {{503, "soon"}}, false, 1},
  };
  for (const auto& c : cases) {
    BusyServer server(c.answers);
    testing::ScratchDir dir;
    HttpCloudDatabase::Options options;
    options.account.url = "http://127.0.0.1:" + std::to_string(server.port());
    options.account.token = std::string(64, 'a');
    options.cacheFolder = dir.file("cache");
    auto db = HttpCloudDatabase::open(options);
    ASSERT_TRUE(db) << db.error().message;
    const CloudStatus status = testing::removeNow(**db, "record");
    EXPECT_EQ(static_cast<bool>(status), c.succeeds) << c.what;
    if (!status) {
      EXPECT_EQ(status.error().code, CloudErrorCode::ServiceUnavailable) << c.what;
    }
    EXPECT_EQ(server.requests(), c.requests) << c.what;
  }
}

// Reads one request whole (its head and the body its Content-Length
// announces), then closes the connection unanswered: a server that did the
// work and died, or a link that broke while the answer was awaited.
class UnansweringServer {
 public:
  UnansweringServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        readRequest(client);
        ++requests_;
        ::close(client);
      }
    });
  }
  ~UnansweringServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  static void readRequest(int client) {
    std::string got;
    char buffer[4096];
    for (;;) {
      const size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t length = got.find("Content-Length: ");
        const size_t body = length == std::string::npos ? 0 : std::stoul(got.substr(length + 16));
        if (got.size() >= head + 4 + body) return;
      }
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A save that went out whole without an answer (a proxy's 504, a
// connection that closed as the answer was awaited) may have been done: the
// error says so. One that never reached the server (nobody listens, a
// proxy's 502) was not.
TEST(HttpCloudDatabase, ASaveWithoutAnAnswerMayHaveBeenDone) {
  BusyServer gaveUp({{504, ""}});
  BusyServer unreachable({{502, ""}});
  UnansweringServer closing;
  const int nobody = [] {
    UnansweringServer gone;
    return gone.port();
  }();
  const struct {
    const char* what;
    int port;
    bool unknown;
  } cases[] = {
      {"a proxy gave up waiting", gaveUp.port(), true},
      {"closed unanswered", closing.port(), true},
      {"a proxy cannot reach the server", unreachable.port(), false},
      {"nobody listens", nobody, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    HttpCloudDatabase::Options options;
    options.account.url = "http://127.0.0.1:" + std::to_string(c.port);
    options.account.token = std::string(64, 'a');
    options.cacheFolder = dir.file("cache");
    auto db = HttpCloudDatabase::open(options);
    ASSERT_TRUE(db) << db.error().message;
    CloudRecord record("Backups", "R");
    record.set("Comment", std::string("note"));
    const auto saved = testing::saveNow(**db, record, SavePolicy::IfUnchanged);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, CloudErrorCode::NetworkFailure) << saved.error().describe();
    EXPECT_EQ(saved.error().outcomeUnknown, c.unknown) << saved.error().describe();
  }
  EXPECT_GE(closing.requests(), 1);
}

}  // namespace
}  // namespace zanvo
