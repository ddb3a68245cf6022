#include "cloud/http_cloud_database.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/testing/blocking.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

// A stand-in for a busy zanvo-cloudd: each delete gets the next of a list
// of answers (a status, and Retry-After when not empty), then 200.
class BusyServer {
 public:
  struct Answer {
    int status;
    std::string retryAfter;
  };
  explicit BusyServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    server_.Post("/v1/private/delete", [this](const httplib::Request&, httplib::Response& response) {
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

}  // namespace
}  // namespace zanvo
