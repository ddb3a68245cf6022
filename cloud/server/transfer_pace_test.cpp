// zanvo-cloudd and clients on slow links: a download is paced on what its
// reader took, not on what the kernel queued; an upload at the pace the
// administrator set survives a short stall; a client is told when its link
// was too slow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "cloud/http_cloud_database.h"
#include "cloud/testing/noise.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

using testing::patterned;

std::string requestHead(const std::string& line, const std::string& token, int64_t length = -1) {
  return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n" +
         (length >= 0 ? "Content-Length: " + std::to_string(length) + "\r\n" : "") + "\r\n";
}

class TransferPaceTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  static httplib::Client client(int port, const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(token);
    http.set_read_timeout(60);
    return http;
  }
  // Uploads `bytes` and names them in field Data of `name` in `scope`: "" or
  // what went wrong.
  static std::string share(int port, const std::string& who, const std::string& scope, const std::string& name,
                           const std::string& bytes, const nlohmann::json& more = nlohmann::json::object()) {
    const std::string id = sha256Hex(bytes);
    auto put = client(port, token(who)).Put("/v1/" + scope + "/assets/" + id, bytes, "application/octet-stream");
    if (!put || put->status != 200) return "upload: " + (put ? put->body : std::string("no answer"));
    nlohmann::json fields = more;
    fields["Data"] = {{"asset", id}, {"size", bytes.size()}};
    const nlohmann::json body = {{"policy", "allKeys"},
                                 {"record", {{"recordType", "Pace"}, {"recordName", name}, {"fields", fields}}}};
    auto saved = client(port, token(who)).Post("/v1/" + scope + "/save", body.dump(), "application/json");
    if (!saved || saved->status != 200) return "save: " + (saved ? saved->body : std::string("no answer"));
    return "";
  }
  testing::ScratchDir dir_;
};

// The pace and window are set high and short so that a run takes seconds:
// the send queue the kernel would fill for a slow reader, megabytes, is
// then worth more than a window at the pace, as it is at the defaults.
constexpr int64_t kTestPace = 256 * 1024;
constexpr int kTestWindow = 2;

// A reader a little above the pace gets the whole asset, however much the
// kernel would queue for it; one at half the pace is cut, and sees the end
// soon after (the queue it still drains is small). Two pieces of 1 MiB:
// eight seconds at the pace, four windows, and small enough that a kernel
// queue of megabytes could take it whole.
TEST_F(TransferPaceTest, ADownloadIsPacedOnWhatItsReaderTook) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("downloads.log"),
                                     {"--min-transfer-rate", std::to_string(kTestPace), "--transfer-window-seconds",
                                      std::to_string(kTestWindow)});
  const std::string bytes = patterned(2 << 20, 3);
  ASSERT_EQ(share(server.port(), "alice", "private", "paced", bytes), "");
  const std::string request =
      requestHead("GET /v1/private/assets/" + sha256Hex(bytes) + "?recordName=paced&key=Data", token("alice"));
  struct Case {
    const char* what;
    int64_t bytesPerSecond;
    bool whole;
  };
  const Case cases[] = {
      {"a reader 15 % above the pace", kTestPace * 115 / 100, true},
      {"a reader at half the pace", kTestPace / 2, false},
  };
  for (const Case& c : cases) {
    const int fd = testing::connectPacedReader(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(testing::sendAll(fd, request));
    const auto started = std::chrono::steady_clock::now();
    const testing::ReadToClose read = testing::readPaced(fd, c.bytesPerSecond, 90);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::close(fd);
    const size_t end = read.bytes.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.what << ": " << read.bytes.substr(0, 200);
    EXPECT_EQ(read.bytes.rfind("HTTP/1.1 200", 0), 0u) << c.what;
    const std::string body = read.bytes.substr(end + 4);
    if (c.whole) {
      EXPECT_EQ(body.size(), bytes.size()) << c.what << " was cut after " << seconds << " s";
      EXPECT_TRUE(body == bytes) << c.what << ": the bytes differ";
    } else {
      EXPECT_TRUE(read.closed) << c.what << ": the server kept sending for " << seconds << " s";
      EXPECT_LT(body.size(), bytes.size() / 2) << c.what;
    }
  }
}

// An administrator who sets a lower pace lets slower links upload: an
// upload above that pace goes through a stall shorter than the window,
// while one below it, or one that stalls past the window, is cut.
TEST_F(TransferPaceTest, UploadsKeepThePaceTheAdministratorSet) {
  constexpr int64_t kPace = 128 * 1024;
  constexpr int kWindow = 4;
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("uploads.log"),
                                     {"--min-transfer-rate", std::to_string(kPace), "--transfer-window-seconds",
                                      std::to_string(kWindow)});
  // A stall comes halfway, with the window banked whole: the bytes before
  // and after it need only be there. A link at half the pace runs out of
  // its window after 2 windows, far short of its 8 s body.
  struct Case {
    const char* what;
    int64_t bytesPerSecond;
    int stallMillis;
    size_t length;
    bool stored;
  };
  const Case cases[] = {
      {"a link 25 % above the pace that stalls 3 s", kPace * 5 / 4, 3000, 256 << 10, true},
      {"a link 25 % above the pace that stalls 6 s", kPace * 5 / 4, 6000, 256 << 10, false},
      {"a link at half the pace", kPace / 2, 0, 1 << 20, false},
  };
  uint32_t seed = 10;
  for (const Case& c : cases) {
    const std::string bytes = patterned(c.length, ++seed);
    const int fd = testing::connectLoopback(server.port(), 30);
    ASSERT_GE(fd, 0);
    const bool sent = testing::sendAll(fd, requestHead("PUT /v1/private/assets/" + sha256Hex(bytes), token("bob"),
                                                       static_cast<int64_t>(bytes.size()))) &&
                      testing::sendPaced(fd, bytes, c.bytesPerSecond, bytes.size() / 2, c.stallMillis);
    const testing::ReadToClose answer = testing::readToClose(fd);
    ::close(fd);
    if (c.stored) {
      EXPECT_TRUE(sent) << c.what;
      EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 200", 0), 0u) << c.what << ": " << answer.bytes.substr(0, 300);
    } else {
      EXPECT_EQ(answer.bytes.find("HTTP/1.1 200"), std::string::npos) << c.what << " was stored";
      EXPECT_TRUE(answer.closed || !sent) << c.what;
    }
  }
}

// A slow link on loopback: it takes connections on a port of its own and
// passes each to `serverPort`, what the client sends at `upBytesPerSecond`,
// what the server sends as it comes. Bounded: it stops with the object.
class SlowLink {
 public:
  SlowLink(int serverPort, int64_t upBytesPerSecond) : serverPort_(serverPort), pace_(upBytesPerSecond) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
    accepter_ = std::thread([this] { run(); });
  }
  ~SlowLink() {
    stop_ = true;
    accepter_.join();
    for (auto& thread : pipes_) thread.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = testing::connectLoopback(serverPort_, 0);
      if (server < 0) {
        ::close(client);
        continue;
      }
      pipes_.emplace_back([this, client, server] { pass(client, server); });
    }
  }
  // Both ways until either side ends or the link stops.
  void pass(int client, int server) {
    const auto start = std::chrono::steady_clock::now();
    int64_t up = 0;
    char buffer[4096];
    while (!stop_) {
      pollfd wait[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(wait, 2, 50) <= 0) continue;
      if (wait[1].revents) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0 || !testing::sendAll(client, std::string_view(buffer, static_cast<size_t>(n)))) break;
      }
      if (wait[0].revents) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(up * 1000000 / pace_));
        const ssize_t n = ::recv(client, buffer, 1024, 0);
        if (n <= 0 || !testing::sendAll(server, std::string_view(buffer, static_cast<size_t>(n)))) break;
        up += n;
      }
    }
    ::close(client);
    ::close(server);
  }

  const int serverPort_;
  const int64_t pace_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> pipes_;  // only the accepter adds, before it ends
};

// The settings program's client on a link slower than the server takes:
// the upload is cut, and the error says the link was too slow, not that
// the server cannot be reached (it can).
TEST_F(TransferPaceTest, AClientWhoseLinkIsTooSlowIsToldSo) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("client.log"),
                                     {"--min-transfer-rate", std::to_string(64 * 1024), "--transfer-window-seconds", "1"});
  SlowLink link(server.port(), 16 * 1024);
  ASSERT_GT(link.port(), 0);
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = "http://127.0.0.1:" + std::to_string(link.port());
  auto database = HttpCloudDatabase::open({account, CloudScope::Private, dir_.file("cache"), 1});
  ASSERT_TRUE(database) << database.error().describe();
  const std::string file = dir_.file("table.txt");
  std::ofstream(file) << patterned(256 * 1024, 5);
  CloudRecord record("Pace", "slow-link");
  record.set("Data", CloudAsset::fromFile(file));
  auto saved = testing::saveNow(**database, std::move(record), SavePolicy::AllKeys);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, CloudErrorCode::TransferTooSlow) << saved.error().describe();
}

}  // namespace
}  // namespace zanvo
