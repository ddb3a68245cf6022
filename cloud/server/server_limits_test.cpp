// zanvo-cloudd against clients that try to exhaust it: bodies without a
// length, header floods, slow sockets, deep JSON, large listings; and what
// it does when PostgreSQL restarts or a second server shares the database.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "cloud/account_file.h"
#include "cloud/crypto.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/noise.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// What one attack got: the answer's status line and head, and how many of
// the bytes after `head` the server took before it stopped reading.
struct Taken {
  std::string answer;
  // Counts what send() accepted, so bytes still waiting in socket buffers are included and the
  // head is not.
  int64_t bytes = 0;
  bool closed = false;  // the server closed the connection (not a wait that ran out)
};

// Sends `head`, then `filler` over and over up to `total` bytes, then reads
// the answer until the server closes (or 30 s pass: then `closed` is false).
Taken flood(int port, const std::string& head, const std::string& filler, int64_t total) {
  // When no connection is made this goes back as it stands, with an empty answer and `closed`
  // false, so the caller's checks on the status line and on the close both fail.
  Taken taken;
  const int fd = testing::connectLoopback(port);
  if (fd < 0) return taken;
  // A server may refuse and close while a long head is still going out. The filler is then
  // skipped, but the answer is read all the same.
  if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
    while (taken.bytes < total) {
      // `total` is a number of bytes, not of repeats, so the last piece is cut to fit.
      // MSG_NOSIGNAL turns a send to a closed connection into an error that ends the loop; without
      // it SIGPIPE would kill the test program.
      const ssize_t n = ::send(fd, filler.data(), std::min<int64_t>(filler.size(), total - taken.bytes), MSG_NOSIGNAL);
      if (n <= 0) break;
      taken.bytes += n;
    }
  }
  const testing::ReadToClose read = testing::readToClose(fd);
  taken.answer = read.bytes;
  taken.closed = read.closed;
  ::close(fd);
  return taken;
}

class ServerLimitsTest : public ::testing::Test {
 protected:
  // Builds a new client for each call, so threads and successive requests share no connection.
  // `who` has to be an account that the shared environment knows.
  httplib::Client client(int port, const std::string& who) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(cloudEnvironment().account(who).token);
    http.set_read_timeout(30);
    return http;
  }
  // An ASSERT here returns from this helper only, so a failure is recorded with `after` naming the
  // step, and the calling test runs on to its next case.
  void expectServing(const char* after) {
    auto answer = client(cloudEnvironment().server().port(), "alice").Get("/v1/account");
    ASSERT_TRUE(answer) << after;
    EXPECT_EQ(answer->status, 200) << after;
  }
  // Returns "" on success and otherwise the server's own error text. Callers compare with "", so
  // that a failed assertion prints why the save was refused.
  std::string save(int port, const std::string& who, const std::string& name, const nlohmann::json& fields) {
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", "Limits"}, {"recordName", name}, {"fields", fields}}}};
    auto answer = client(port, who).Post("/v1/private/save", body.dump(), "application/json");
    if (!answer) return "no answer";
    return answer->status == 200 ? "" : answer->body;
  }
  // GoogleTest builds a new fixture for each test, so file names here cannot clash between tests.
  // It also outlives the servers a test body declares, whose logs are in it.
  testing::ScratchDir dir_;
};

TEST_F(ServerLimitsTest, FloodsAndBodiesWithoutALengthAreRefusedBeforeTheyAreRead) {
  const int port = cloudEnvironment().server().port();
  const std::string token = cloudEnvironment().account("alice").token;
  const std::string auth = "Host: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n";
  // Its length equals the Content-Length and the total of its case, so the body is complete and
  // the refusal is for its content. A parser that recursed once for each bracket would go two
  // million levels deep.
  const std::string nested(2000000, '[');
  struct Case {
    const char* what;
    std::string head;
    std::string filler;
    int64_t total;
    const char* status;
  };
  // Where a head ends in a blank line the filler is its body. The header flood's head has no blank
  // line, so each filler there is one more header. The chunked filler is a whole chunk: 10000 in
  // hex is 65536 bytes. A total of 0 sends the head alone.
  const Case cases[] = {
      {"a POST without Content-Length", "POST /v1/private/save HTTP/1.1\r\n" + auth + "\r\n", std::string(65536, '{'),
       64LL << 20, "HTTP/1.1 411"},
      {"chunked in capitals", "POST /v1/private/save HTTP/1.1\r\n" + auth + "Transfer-Encoding: CHUNKED\r\n\r\n",
       "10000\r\n" + std::string(65536, '{') + "\r\n", 64LL << 20, "HTTP/1.1 411"},
      {"another transfer coding beside a length",
       "POST /v1/private/fetch HTTP/1.1\r\n" + auth + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n", "{}", 2,
       "HTTP/1.1 411"},
      {"a PUT without Content-Length", "PUT /v1/private/assets/" + std::string(64, 'c') + " HTTP/1.1\r\n" + auth + "\r\n",
       std::string(65536, 'x'), 64LL << 20, "HTTP/1.1 411"},
      {"64 MiB of headers without a token", "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       "X-Flood: " + std::string(8000, 'f') + "\r\n", 64LL << 20, "HTTP/1.1 431"},
      {"a URI of 1 MiB", "GET /v1/account?" + std::string(1 << 20, 'u') + " HTTP/1.1\r\n" + auth + "\r\n", "", 0,
       "HTTP/1.1 431"},
      {"an asset over the limit", "PUT /v1/private/assets/" + std::string(64, 'c') + " HTTP/1.1\r\n" + auth +
       "Content-Length: 100663296\r\n\r\n", std::string(65536, 'x'), 96LL << 20, "HTTP/1.1 413"},
      {"2 MB of nested [", "POST /v1/private/query HTTP/1.1\r\n" + auth + "Content-Length: 2000000\r\n\r\n", nested,
       2000000, "HTTP/1.1 400"},
      {"a request line that is not HTTP", "HELLO\r\n\r\n", "", 0, "HTTP/1.1 400"},
  };
  // Set up before the loop and read after it, so that one bound covers the whole run of cases and
  // not just the last.
  const testing::ServerPeakMemory memory(cloudEnvironment().server().pid());
  for (const Case& c : cases) {
    const Taken taken = flood(port, c.head, c.filler, c.total);
    // rfind with position 0 matches only at the start, so this tests that the answer begins with
    // the expected status.
    EXPECT_EQ(taken.answer.rfind(c.status, 0), 0u) << c.what << ": " << taken.answer.substr(0, 200);
    EXPECT_NE(taken.answer.find("\"error\""), std::string::npos) << c.what;
    EXPECT_TRUE(taken.closed) << c.what << ": the server kept the connection open";
    // What the kernel's buffers hold, not the flood.
    if (c.total > (32LL << 20)) {
      // The bound is half of the smallest flood, 64 MiB. The 2 MB body and the heads sent alone
      // are far below it and would prove nothing, so they are left out.
      EXPECT_LT(taken.bytes, 32LL << 20) << c.what;
    }
    expectServing(c.what);
  }
  // The limit is 256 MiB, while the five large cases offer 4 x 64 + 96 = 352 MiB between them.
  EXPECT_LT(memory.kb(), 256 * 1024) << memory.describe();
}

// An object that names a key twice is refused wherever it is, so that no
// reader of the body takes its first value where another takes its last.
TEST_F(ServerLimitsTest, JsonThatNamesAKeyTwiceIsRefused) {
  const int port = cloudEnvironment().server().port();
  // The N of 1 stored here is what the end of the test looks for. The saves below carry 2 or 3, so
  // a save that got through would show.
  ASSERT_EQ(save(port, "alice", "twice", {{"N", 1}}), "");
  struct Case {
    const char* path;
    std::string body;
  };
  // The repeated key is at the top level, in `record` or in `fields`, so a check of the outer
  // object alone would not pass. In the delete, "twice" comes last: a reader that keeps the last
  // value would remove the record that has to survive.
  const Case cases[] = {
      {"/v1/private/fetch", R"({"recordName": "twice", "recordName": "other"})"},
      {"/v1/private/delete", R"({"recordName": "other", "recordName": "twice"})"},
      {"/v1/private/query", R"({"recordType": "Limits", "limit": 1, "limit": 5})"},
      {"/v1/private/save", R"({"policy": "allKeys", "policy": "ifUnchanged",
          "record": {"recordType": "Limits", "recordName": "twice", "fields": {"N": 2}}})"},
      {"/v1/private/save", R"({"policy": "allKeys",
          "record": {"recordType": "Limits", "recordName": "twice", "fields": {"N": 2, "N": 3}}})"},
      {"/v1/private/save", R"({"policy": "allKeys",
          "record": {"recordType": "Limits", "recordName": "twice", "recordName": "other", "fields": {}}})"},
  };
  for (const Case& c : cases) {
    auto answer = client(port, "alice").Post(c.path, c.body, "application/json");
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(answer->status, 400) << c.body << ": " << answer->body;
    EXPECT_NE(answer->body.find("invalidArguments"), std::string::npos) << c.body;
  }
  // Nothing of them was done.
  auto kept = client(port, "alice").Post("/v1/private/fetch", R"({"recordName": "twice"})", "application/json");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->status, 200);
  EXPECT_EQ(nlohmann::json::parse(kept->body)["record"]["fields"]["N"], 1);
}

// Makes failure text such as "HTTP/1.1 401 x59; HTTP/1.1 503 x1; ". A status that was looked up
// with [] but never received appears as x0.
std::string describe(const std::map<std::string, int>& counts) {
  std::string text;
  for (const auto& [what, times] : counts) text += what + " x" + std::to_string(times) + "; ";
  return text;
}

// Guesses from an address, sixty at once, are each refused at once
// without a lookup, none throttled; another address's valid token goes on
// meanwhile.
TEST_F(ServerLimitsTest, GuessesAreRefusedAtOnceAndOthersGoOn) {
  const int port = cloudEnvironment().server().port();
  std::vector<int> fds;
  // Each request is sent here and no answer is read until the valid client has had its turn, so
  // the sixty connections are open together.
  for (int i = 0; i < 60; ++i) {
    const int fd = testing::connectLoopbackFrom("127.0.0.9", port);
    ASSERT_GE(fd, 0);
    // Even turns send a token of three parts and odd turns a bare hex string, thirty of each, so
    // both shapes have to end in the same refusal.
    const std::string token = i % 2 ? randomHex(32) : "z1." + randomHex(32) + "." + randomHex(32);
    ASSERT_TRUE(testing::sendAll(fd, "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n"));
    fds.push_back(fd);
  }
  auto valid = client(port, "bob");
  valid.set_interface("127.0.0.10");
  auto answer = valid.Get("/v1/account");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  std::map<std::string, int> got;
  for (int fd : fds) {
    const testing::ReadToClose read = testing::readToClose(fd);
    ::close(fd);
    // Twelve characters are exactly "HTTP/1.1 401", the version and the code. A connection closed
    // without an answer is counted under the empty string and so shows in the failure text.
    ++got[read.bytes.substr(0, 12)];
  }
  EXPECT_EQ(got["HTTP/1.1 401"], 60) << describe(got);
}

TEST_F(ServerLimitsTest, SlowClientsHoldNoWorkerAndRunOutOfTime) {
  // A server of its own, so that these options do not touch the shared one. With a single worker,
  // one slow client that occupied it would leave none for bob's request.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("slow.log"),
                                     {"--threads", "1", "--header-seconds", "2"});
  std::vector<int> slow;
  for (int i = 0; i < 48; ++i) {
    const int fd = testing::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    // Stops in the middle of a header value, so the server never sees the blank line that would
    // complete the request.
    const std::string start = "POST /v1/private/save HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: s";
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    slow.push_back(fd);
  }
  auto answer = client(server.port(), "bob").Post("/v1/private/fetch", R"({"recordName": "nothing"})", "application/json");
  ASSERT_TRUE(answer);
  // A 404 means that the request was carried through to the lookup of a record that does not
  // exist.
  EXPECT_EQ(answer->status, 404);
  // Past its header time the server closes every one of them.
  for (int fd : slow) {
    pollfd wait{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 30000), 1);
    char byte;
    // poll also wakes for a close. recv then gives 0 for an orderly end or -1 for a reset, and
    // both pass; a byte of data would fail, so the connection has to end without an answer.
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
  }
}

TEST_F(ServerLimitsTest, AfterPostgresRestartsRequestsSucceedAndNoErrorShowsItsText) {
  const int port = cloudEnvironment().server().port();
  ASSERT_EQ(save(port, "alice", "before-restart", {{"N", 1}}), "");
  cloudEnvironment().cluster().restart();
  // A restart ends every PostgreSQL session, this one included. Other tests use the same admin
  // connection, so it is renewed here.
  cloudEnvironment().admin().reset();
  // More requests than the pool has connections, some at once.
  std::vector<std::thread> threads;
  std::mutex mu;
  std::vector<std::string> failures;
  // Eight threads make eight requests each, 64 in all. They only collect failures under the mutex;
  // the assertion is made in the test's own thread.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 8; ++i) {
        auto answer = client(port, "alice").Post("/v1/private/fetch", R"({"recordName": "before-restart"})", "application/json");
        if (!answer || answer->status != 200) {
          std::lock_guard lock(mu);
          failures.push_back(answer ? std::to_string(answer->status) + " " + answer->body : "no answer");
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The threads are joined, so no lock is needed. GoogleTest evaluates the streamed text only when
  // the check fails, so front() is never called on an empty vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
}

TEST_F(ServerLimitsTest, AListingStopsAfterItsByteCapAndItsCursorLeadsOn) {
  const int port = cloudEnvironment().server().port();
  // Twelve of these make 10.8 million bytes, more than the 10 MiB (10,485,760) that a page must
  // stay below, so one page cannot hold them. Eleven would fit, so a smaller value or count could
  // make the test pass without paging.
  const std::string big(900000, 'b');
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(save(port, "bob", "big-" + std::to_string(i), {{"Big", big}, {"Small", "s" + std::to_string(i)}}), "");
  std::set<std::string> seen;
  int pages = 0;
  // The limit is far above the twelve records, so it is not what ends a page; only the size of the
  // answer can.
  nlohmann::json request = {{"recordType", "Limits"}, {"limit", 200}};
  for (;;) {
    auto answer = client(port, "bob").Post("/v1/private/query", request.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_LT(answer->body.size(), 10u << 20);
    auto page = nlohmann::json::parse(answer->body);
    for (const auto& record : page["records"]) seen.insert(record["recordName"].get<std::string>());
    ++pages;
    if (!page.contains("cursor")) break;
    request["cursor"] = page["cursor"];
    // Even at one record a page, the twelfth page would be the last and would have left the loop
    // above. A cursor that does not advance thus fails here instead of looping for ever.
    ASSERT_LT(pages, 12);
  }
  EXPECT_GE(pages, 2);
  // The set shows that no record was lost, not that none came twice. This count and the one below
  // hold only as long as no other test saves a record of type Limits for bob.
  EXPECT_EQ(seen.size(), 12u);

  // Only the desired keys leave the database: one small page.
  auto small = client(port, "bob").Post(
      "/v1/private/query", R"({"recordType": "Limits", "desiredKeys": ["Small"], "sortBy": {"key": "Small"}})",
      "application/json");
  ASSERT_TRUE(small);
  ASSERT_EQ(small->status, 200);
  auto page = nlohmann::json::parse(small->body);
  EXPECT_FALSE(page.contains("cursor"));
  ASSERT_EQ(page["records"].size(), 12u);
  // As text the order is s0, s1, s10, s11, s2 and so on, so s0 is first. Comparing the whole
  // object also shows that Big was left out.
  EXPECT_EQ(page["records"][0]["fields"], (nlohmann::json{{"Small", "s0"}}));
  EXPECT_LT(small->body.size(), 8192u);
}

TEST_F(ServerLimitsTest, TwoServersOnOneDatabaseShareRecordsAndCursors) {
  testing::CloudServerProcess second(cloudEnvironment().cluster(), dir_.file("second.log"));
  const int first = cloudEnvironment().server().port();
  // Even numbers are saved through the second server and odd ones through the first, so a complete
  // listing needs the writes of both.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(save(i % 2 ? first : second.port(), "alice", "shared-" + std::to_string(i), {{"N", i}}), "");
  nlohmann::json request = {{"recordType", "Limits"}, {"limit", 2}, {"sortBy", {{"key", "N"}}}};
  std::vector<int64_t> order;
  // Ten pages of two leave room for the Limits records that other tests save for alice. If those
  // grew past that room, the loop could end before the last shared record.
  for (int page = 0; page < 10; ++page) {
    // Pages alternate between the servers: page 0 comes from the second and its cursor goes to the
    // first, so each cursor is used at the server that did not issue it.
    auto answer = client(page % 2 ? first : second.port(), "alice").Post("/v1/private/query", request.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto body = nlohmann::json::parse(answer->body);
    for (const auto& record : body["records"])
      if (record["recordName"].get<std::string>().rfind("shared-", 0) == 0) order.push_back(record["fields"]["N"]);
    if (!body.contains("cursor")) break;
    request["cursor"] = body["cursor"];
  }
  // The listing is sorted by N, and records of other tests with the same N are dropped by the name
  // prefix, so only the five saved here count.
  EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(ServerLimitsTest, ARecordGivesItsAssetsTrueSizesAndItsCursorsServeOnlyItsCaller) {
  const int port = cloudEnvironment().server().port();
  const std::string bytes(100000, 'z');
  const std::string id = sha256Hex(bytes);
  auto put = client(port, "alice").Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  // The asset has 100000 bytes. One claim is far too small and the other too large by a single
  // byte, so a check that only set a lower or an upper bound would let one of them through.
  for (int64_t size : {int64_t{1}, int64_t{100001}}) {
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", "Limits"}, {"recordName", "sized"},
                                       {"fields", {{"Data", {{"asset", id}, {"size", size}}}}}}}};
    auto answer = client(port, "alice").Post("/v1/private/save", body.dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << size << ": " << answer->body;
  }
  // The same record with the true size is accepted, which shows that the size alone caused the
  // refusals.
  EXPECT_EQ(save(port, "alice", "sized", {{"Data", {{"asset", id}, {"size", 100000}}}}), "");

  // These make sure that a page of one record has something after it, whatever other tests have
  // saved, so that the first page carries a cursor.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save(port, "alice", "paged-" + std::to_string(i), {{"N", i}}), "");
  auto first = client(port, "alice").Post("/v1/private/query", R"({"recordType": "Limits", "limit": 1})", "application/json");
  ASSERT_TRUE(first);
  // at() throws when there is no cursor, which fails the test here rather than sending a null one
  // on.
  const std::string cursor = nlohmann::json::parse(first->body).at("cursor");
  const std::string next = nlohmann::json{{"recordType", "Limits"}, {"limit", 1}, {"cursor", cursor}}.dump();
  struct Use {
    const char* who;
    const char* scope;
    int status;
  };
  // Alice's own use comes first and succeeds, so the two refusals come from the other caller and
  // the other scope, not from a damaged cursor.
  for (const Use& use : {Use{"alice", "private", 200}, Use{"bob", "private", 400}, Use{"alice", "public", 400}}) {
    auto answer = client(port, use.who).Post(std::string("/v1/") + use.scope + "/query", next, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, use.status) << use.who << " " << use.scope << ": " << answer->body;
  }
}

TEST_F(ServerLimitsTest, AnAccountKeepsWithinItsQuotas) {
  auto& cluster = cloudEnvironment().cluster();
  // The limits are kept in the database that other tests share, so they have to be put back before
  // the test ends.
  testing::initCloudDatabase(cluster, {"--max-records", "3", "--max-pending-uploads", "2"});
  testing::CloudServerProcess server(cluster, dir_.file("quota.log"));
  // A new account starts with no records and no uploads, so the counts below are exact.
  const CloudAccount account = testing::addCloudUser(cluster, server.url(), "quota", std::nullopt, dir_.path().string());
  httplib::Client http("127.0.0.1", server.port());
  http.set_bearer_token_auth(account.token);
  // Statuses are gathered, with 0 for no answer, and compared only after the limits are restored.
  // An ASSERT before that would return early and leave the small limits in place for other tests.
  std::vector<int> statuses;
  // No record names these assets, so they stay pending: two are taken and the third is over the
  // limit of 2.
  for (int i = 0; i < 3; ++i) {
    const std::string bytes = "pending " + std::to_string(i);
    auto put = http.Put("/v1/private/assets/" + sha256Hex(bytes), bytes, "application/octet-stream");
    statuses.push_back(put ? put->status : 0);
  }
  for (int i = 0; i < 4; ++i) {
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", "Quota"}, {"recordName", "q" + std::to_string(i)}, {"fields", {{"N", i}}}}}};
    // q0 and q2 go to the private scope, q1 and q3 to the public one. The fourth save is refused
    // although neither scope holds three records, so the limit covers both together.
    auto saved = http.Post(i % 2 ? "/v1/public/save" : "/v1/private/save", body.dump(), "application/json");
    statuses.push_back(saved ? saved->status : 0);
  }
  testing::initCloudDatabase(cluster, {"--max-records", std::to_string(kDefaultMaxRecordsPerAccount), "--max-pending-uploads",
                                       std::to_string(kDefaultMaxPendingUploads)});
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 413, 200, 200, 200, 413}));
}

using testing::patterned;

// Assets travel to and from PostgreSQL in pieces: assets of three pieces,
// of exactly one, of none, and one stored whole in a row before pieces
// existed come back byte for byte. The stored-bytes quota counts what the
// account's records name and hold; a replacement frees what it replaces.
TEST_F(ServerLimitsTest, AssetsTravelInPiecesAndRecordsTakeNoMoreBytesThanTheQuota) {
  auto& cluster = cloudEnvironment().cluster();
  // This test uses ASSERTs, which return early, so a destructor puts the quota back on each way
  // out. It is declared before the server, so it runs after the server object is gone.
  struct Restore {
    const testing::PostgresCluster& cluster;
    ~Restore() { testing::initCloudDatabase(cluster, {"--max-stored-bytes", std::to_string(kDefaultMaxStoredBytes)}); }
  } restore{cluster};
  // 3 MiB of assets and three records of up to 1 KiB of fields.
  const int64_t quota = (3 << 20) + 3 * 1024;
  testing::initCloudDatabase(cluster, {"--max-stored-bytes", std::to_string(quota)});
  testing::CloudServerProcess server(cluster, dir_.file("stored.log"));
  // Chosen here because the row inserted into asset_uploads further down has to give this same
  // user as its uploader.
  const std::string user = "_" + randomHex(16);
  const CloudAccount account = testing::addCloudUser(cluster, server.url(), "stored", user, dir_.path().string());
  httplib::Client http("127.0.0.1", server.port());
  http.set_bearer_token_auth(account.token);
  http.set_read_timeout(30);
  auto put = [&](const std::string& bytes) {
    auto answer = http.Put("/v1/private/assets/" + sha256Hex(bytes), bytes, "application/octet-stream");
    return answer ? std::to_string(answer->status) + " " + answer->body : "no answer";
  };
  // Saves a record whose only field refers to the asset by its hash and length, and gives back the
  // status, or 0 for no answer. Saving under a name already in use replaces what that record held.
  auto name = [&](const std::string& record, const std::string& bytes) {
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", "Stored"}, {"recordName", record},
                                       {"fields", {{"Data", {{"asset", sha256Hex(bytes)}, {"size", bytes.size()}}}}}}}};
    auto answer = http.Post("/v1/private/save", body.dump(), "application/json");
    return answer ? answer->status : 0;
  };
  // A download is asked for through the record and field that name the asset. The result is a
  // short word rather than the body, so a failure does not print megabytes.
  auto download = [&](const std::string& record, const std::string& bytes) {
    auto answer = http.Get("/v1/private/assets/" + sha256Hex(bytes) + "?recordName=" + record + "&key=Data");
    if (!answer) return std::string("no answer");
    if (answer->status != 200) return std::to_string(answer->status) + " " + answer->body;
    return answer->body == bytes ? std::string("same") : "other bytes, " + std::to_string(answer->body.size());
  };
  // Two pieces of 1 MiB and one byte more, so the last piece is as short as it can be.
  const std::string three = patterned((2 << 20) + 1, 1);
  const std::string one = patterned(1 << 20, 2);
  const std::string two = patterned(2 << 20, 3);
  const std::string none;
  ASSERT_EQ(put(three), "200 {\"asset\":\"" + sha256Hex(three) + "\",\"size\":" + std::to_string(three.size()) + "}");
  ASSERT_EQ(name("a", three), 200);
  EXPECT_EQ(download("a", three), "same");
  ASSERT_EQ(put(one).substr(0, 3), "200");
  ASSERT_EQ(put(none).substr(0, 3), "200");
  // With this the uploads come to 5 MiB + 1, past the quota, and are still taken. Only `three` is
  // named so far, and what records name is what counts.
  ASSERT_EQ(put(two).substr(0, 3), "200");
  // 2 MiB + 1 named already: 2 MiB more passes the quota.
  nlohmann::json over = {{"policy", "allKeys"},
                         {"record", {{"recordType", "Stored"}, {"recordName", "b"},
                                     {"fields", {{"Data", {{"asset", sha256Hex(two)}, {"size", two.size()}}}}}}}};
  auto refused = http.Post("/v1/private/save", over.dump(), "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(nlohmann::json::parse(refused->body)["error"]["code"], "limitExceeded");
  EXPECT_NE(refused->body.find("storage quota"), std::string::npos) << refused->body;
  EXPECT_EQ(name("b", none), 200);
  EXPECT_EQ(download("b", none), "same");
  // Replacing the large asset frees its bytes at once.
  EXPECT_EQ(name("a", one), 200);
  EXPECT_EQ(download("a", one), "same");
  // Now 1 MiB, nothing and 2 MiB are named: 3,145,728 of 3,148,800 bytes, which leaves 3072 for
  // the records themselves. Were the replaced asset still counted, the sum would be 5 MiB + 1 and
  // this save would be refused.
  EXPECT_EQ(name("c", two), 200) << "3 MiB named by three records: the quota, not past it";
  EXPECT_EQ(put(patterned(quota + 1, 4)).substr(0, 3), "413") << "larger than the whole quota";
  // A record's own bytes count too.
  nlohmann::json text = {{"policy", "allKeys"},
                         {"record", {{"recordType", "Stored"}, {"recordName", "text"},
                                     {"fields", {{"Note", std::string(5000, 'n')}}}}}};
  auto full = http.Post("/v1/private/save", text.dump(), "application/json");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 413) << full->body;
  // Frees 2 MiB for the last save. The asset below has 1,572,871 bytes: with the 1 MiB still named
  // that makes 2,621,447, within the quota, but with "c" in place it would be 4,718,599.
  auto removed = http.Post("/v1/private/delete", R"({"recordName": "c"})", "application/json");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200);

  // A row written before pieces existed holds its bytes whole; it is read
  // in slices of a piece.
  const std::string old = patterned((3 << 19) + 7, 5);
  cloudEnvironment().admin().exec("INSERT INTO zanvo.assets (id, size, data) VALUES ($1, $2, $3)",
                                  {PgParam(sha256Hex(old)), PgParam(std::to_string(old.size())), PgParam::bytes(old)});
  cloudEnvironment().admin().exec(
      "INSERT INTO zanvo.asset_uploads (asset_id, uploader, uploaded, size) VALUES ($1, $2, zanvo.now_ms(), $3)",
      {PgParam(sha256Hex(old)), PgParam(user), PgParam(std::to_string(old.size()))});
  EXPECT_EQ(name("old", old), 200);
  EXPECT_EQ(download("old", old), "same");
}

// Answers that wait for their readers share one budget: a download nobody
// reads holds a piece of its asset and its send queue (256 KiB), and with
// the budget (3 MiB) spent the next
// large answer is a 503 while small ones still go; a closed reader frees
// its share.
TEST_F(ServerLimitsTest, UnreadAnswersShareOneBudget) {
  // Readers that stall are dropped only after the window: however slow the
  // machine, the first two still hold their answers when the third asks.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("answers.log"),
                                     {"--max-answer-bytes", std::to_string(3 << 20), "--transfer-window-seconds", "600"});
  const int port = server.port();
  const std::string bytes = patterned(testing::kTestMaxAssetBytes, 7);
  const std::string id = sha256Hex(bytes);
  auto put = client(port, "alice").Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  ASSERT_EQ(save(port, "alice", "unread", {{"Data", {{"asset", id}, {"size", bytes.size()}}}}), "");
  // Written by hand because httplib's Get would read the whole answer, while these readers have to
  // stop after its first bytes.
  const std::string request = "GET /v1/private/assets/" + id + "?recordName=unread&key=Data HTTP/1.1\r\nHost: x\r\n"
                              "Authorization: Bearer " + cloudEnvironment().account("alice").token + "\r\n\r\n";
  // Each reader takes the status line and then nothing more.
  auto startReading = [&]() -> std::pair<int, std::string> {
    const int fd = testing::connectSlowReader(port);
    if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      if (fd >= 0) ::close(fd);
      return {-1, "cannot send"};
    }
    char status[12];
    size_t got = 0;
    // recv may give fewer bytes than asked for. If the server closes or 30 s pass without data,
    // the text stays short and the comparison with the expected status fails.
    while (got < sizeof status) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 30000) <= 0) break;
      const ssize_t n = ::recv(fd, status + got, sizeof status - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return {fd, std::string(status, got)};
  };
  // Each call returns only after the status has arrived, so the first two hold their shares before
  // the third asks. One share is 1 MiB + 256 KiB: two make 2.5 MiB, and a third would need 3.75 of
  // the 3 MiB.
  auto first = startReading();
  auto second = startReading();
  auto third = startReading();
  EXPECT_EQ(first.second, "HTTP/1.1 200");
  EXPECT_EQ(second.second, "HTTP/1.1 200");
  EXPECT_EQ(third.second, "HTTP/1.1 503") << "two pieces and their queues held: the budget is spent";
  auto small = client(port, "bob").Get("/v1/account");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  // A reader that could not be started has -1 here, for which close() just fails with EBADF.
  for (int fd : {first.first, second.first, third.first}) ::close(fd);
  // Once the server sees the readers gone (each 503 is an answer of its
  // own, so this polls the server, not a clock), a whole download goes
  // through.
  std::string status;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    auto whole = client(port, "alice").Get("/v1/private/assets/" + id + "?recordName=unread&key=Data");
    ASSERT_TRUE(whole);
    status = std::to_string(whole->status) + (whole->body == bytes ? " same" : " other");
    // Only a 503 is tried again. Any other status, or a wrong body, ends the loop and fails the
    // check below at once instead of being hidden by a later success.
    if (whole->status != 503) break;
  }
  EXPECT_EQ(status, "200 same");
}

TEST_F(ServerLimitsTest, ATokenCanBeRotatedAndRevoked) {
  auto& cluster = cloudEnvironment().cluster();
  const int port = cloudEnvironment().server().port();
  // An account of its own, since rotating and revoking would end the token of an account that
  // other tests use.
  const CloudAccount old = testing::addCloudUser(cluster, cloudEnvironment().server().url(), "frank", std::nullopt,
                                                 dir_.path().string());
  auto status = [&](const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(token);
    auto answer = http.Get("/v1/account");
    return answer ? answer->status : 0;
  };
  EXPECT_EQ(status(old.token), 200);
  const std::string file = dir_.file("frank-new.json");
  // The program works on the database directly while the server keeps running, so the 401 for the
  // old token shows that the server notices the change without a restart.
  auto rotated = testing::runProgram({testing::cloudServerProgram(), "rotate", "frank", "--output", file, "--database",
                                      cluster.adminConninfo()});
  ASSERT_EQ(rotated.exitCode, 0) << rotated.output;
  auto fresh = readAccountFile(file);
  ASSERT_TRUE(fresh);
  // The new token belongs in the account file alone, not in output that may end up in a terminal's
  // history or a log.
  EXPECT_EQ(rotated.output.find(fresh->token), std::string::npos);
  EXPECT_EQ(status(old.token), 401);
  EXPECT_EQ(status(fresh->token), 200);
  auto again = testing::runProgram({testing::cloudServerProgram(), "rotate", "frank", "--output", file, "--database",
                                    cluster.adminConninfo()});
  EXPECT_EQ(again.exitCode, 1) << "an existing file was replaced";
  auto nobody = testing::runProgram({testing::cloudServerProgram(), "rotate", "nobody", "--output", dir_.file("n.json"),
                                     "--database", cluster.adminConninfo()});
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("n.json")));
  auto revoked = testing::runProgram({testing::cloudServerProgram(), "revoke", "frank", "--database", cluster.adminConninfo()});
  ASSERT_EQ(revoked.exitCode, 0) << revoked.output;
  EXPECT_EQ(status(fresh->token), 401);
}

TEST_F(ServerLimitsTest, UseraddNeverReplacesAnExistingFile) {
  const std::string file = dir_.file("bob.json");
  {
    // The inner block closes the stream, which flushes the text to disk before the program looks
    // at the file.
    std::ofstream out(file);
    out << "bob's own account file\n";
  }
  auto added = testing::runProgram({testing::cloudServerProgram(), "useradd", "erin", "--output", file, "--database",
                                    cloudEnvironment().cluster().adminConninfo()});
  EXPECT_EQ(added.exitCode, 1) << added.output;
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "bob's own account file\n");
  // The account must not be left behind either: its token would have been written nowhere, so
  // nobody could use it.
  auto erin = cloudEnvironment().admin().exec("SELECT count(*) FROM zanvo.accounts WHERE name = 'erin'");
  EXPECT_EQ(erin.integer(0, 0), 0);
}

}  // namespace
}  // namespace zanvo
