// What one account can take from the others through the database: the
// exchange's listing over large records, uploads and requests holding the
// database's connections, quotas raced by requests at once, statements that
// run long, and the upload files of servers that were killed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/account_file.h"
#include "cloud/crypto.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
namespace fs = std::filesystem;

class DatabaseSharesTest : public ::testing::Test {
 protected:
  static httplib::Client client(int port, const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(token);
    http.set_read_timeout(60);
    return http;
  }
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  // The status of a save of `fields` as record `name`, or 0 without an answer.
  static int save(int port, const std::string& token, const std::string& scope, const std::string& type,
                  const std::string& name, const nlohmann::json& fields) {
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", type}, {"recordName", name}, {"fields", fields}}}};
    auto answer = client(port, token).Post("/v1/" + scope + "/save", body.dump(), "application/json");
    return answer ? answer->status : 0;
  }
  static int put(int port, const std::string& token, const std::string& bytes) {
    auto answer = client(port, token).Put("/v1/private/assets/" + sha256Hex(bytes), bytes, "application/octet-stream");
    return answer ? answer->status : 0;
  }
  // Waits until `sql` (a count) gives `count`, asking PostgreSQL again as
  // soon as it answers; false after 30 s.
  static bool waitForCount(PgConnection& connection, const std::string& sql, int64_t count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
      if (connection.exec(sql).integer(0, 0) == count) return true;
      std::this_thread::yield();
    }
    return false;
  }
  testing::ScratchDir dir_;
};

// The settings program's listing of the exchange (DownloadTimes descending,
// five desired keys) over public records of large fields: it sorts on each
// record's head and answers from it, and reads a record's fields only when
// a desired key is large, counting them whole against the page.
// pg_stat_statements tells what each page read.
TEST_F(DatabaseSharesTest, TheExchangeListingReadsHeadsNotLargeRecords) {
  auto& admin = cloudEnvironment().admin();
  admin.exec("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  const int port = cloudEnvironment().server().port();
  const std::string type = "Exchange" + randomHex(4);
  // Stored before public records were small and their counters the
  // server's: straight into the table, past the triggers.
  auto storedBefore = [&](const std::string& name, const nlohmann::json& fields) {
    admin.exec("BEGIN");
    admin.exec("SET LOCAL session_replication_role = replica");
    admin.exec("INSERT INTO zanvo.records (scope, owner, zone, name, type, fields, created, changed, change_tag) "
               "VALUES ('public', $1, '_defaultZone', $2, $3, $4::jsonb, 0, 0, nextval('zanvo.change_tags')::text)",
               {PgParam(testing::kBob), PgParam(name), PgParam(type), PgParam(fields.dump())});
    admin.exec("COMMIT");
  };
  for (int i = 0; i < 24; ++i) {
    nlohmann::json fields = {{"Name", "表" + std::to_string(i)}, {"Description", "说明"}, {"DownloadTimes", i},
                             {"UploadUserName", "bob"}, {"RowCount", 1000 + i}, {"Junk", randomHex(100000)}};
    storedBefore("small-" + std::to_string(i), fields);
  }
  for (int i = 0; i < 4; ++i) {
    nlohmann::json fields = {{"Name", randomHex(200000)}, {"DownloadTimes", 100 + i}};
    storedBefore("large-" + std::to_string(i), fields);
  }
  admin.exec("SELECT pg_stat_statements_reset()");

  nlohmann::json request = {{"recordType", type},
                            {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                            {"limit", 200},
                            {"desiredKeys", {"Description", "Name", "DownloadTimes", "UploadUserName", "RowCount"}}};
  std::vector<int64_t> counts;
  std::vector<size_t> pages;
  for (int page = 0; page < 5; ++page) {
    auto answer = client(port, token("alice")).Post("/v1/public/query", request.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto body = nlohmann::json::parse(answer->body);
    pages.push_back(body["records"].size());
    for (const auto& record : body["records"]) {
      const auto& fields = record["fields"];
      counts.push_back(fields["DownloadTimes"]);
      EXPECT_FALSE(fields.contains("Junk"));
      EXPECT_EQ(fields.size(), fields["DownloadTimes"] >= 100 ? 2u : 5u) << fields.dump().substr(0, 200);
      if (fields["DownloadTimes"] < 100) {
        EXPECT_EQ(fields["RowCount"], 1000 + fields["DownloadTimes"].get<int>());
      } else {
        EXPECT_EQ(fields["Name"].get<std::string>().size(), 400000u);
      }
    }
    if (!body.contains("cursor")) break;
    request["cursor"] = body["cursor"];
  }
  // Three large records fill the first page's 1 MiB; the fourth opens the
  // second, and the heads of the small ones fit beside it.
  EXPECT_EQ(pages, (std::vector<size_t>{3, 25}));
  std::vector<int64_t> wanted = {103, 102, 101, 100};
  for (int i = 23; i >= 0; --i) wanted.push_back(i);
  EXPECT_EQ(counts, wanted);

  // The second page read one record of 400 KB whole (its desired Name); the
  // first three. Reading every record to sort them would touch their
  // 6.4 MB, over 800 pages of 8 KiB, several times.
  auto read = admin.exec(
      "SELECT query LIKE '%WHERE (k_rank, k_int, k_text) <%', shared_blks_hit + shared_blks_read "
      "FROM pg_stat_statements WHERE query LIKE 'WITH page AS%' ORDER BY 1");
  ASSERT_EQ(read.rows(), 2);
  const int64_t first = read.integer(0, 1);
  const int64_t second = read.integer(1, 1);
  EXPECT_LT(second, first) << "the second page reads one large record, the first three";
  EXPECT_LT(first, 800) << "pages touched by the first page";
}

// Uploads that wait in the database (here behind each account's upload
// lock, held by the test) hold connections: each account at most a
// quarter of them, and accounts together leave one (an eighth, at least
// one) for authentication. With four connections, alice's three uploads
// and bob's two hold one each; the moderator saves on the third, and a
// guessed token is refused on the fourth at once.
TEST_F(DatabaseSharesTest, BusyAccountsLeaveConnectionsForOthersAndToAuthenticate) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("shares.log"), {"--db-connections", "4"});
  PgConnection locker(cloudEnvironment().cluster().adminConninfo());
  PgConnection watcher(cloudEnvironment().cluster().adminConninfo());
  for (const std::string& user : {testing::kAlice, testing::kBob})
    locker.exec("SELECT pg_advisory_lock(hashtextextended('zanvo.uploads:' || $1, 0))", {PgParam(user)});
  const std::string salt = randomHex(8);
  std::vector<std::thread> uploads;
  std::vector<int> statuses(5);
  for (int i = 0; i < 5; ++i) {
    uploads.emplace_back([&, i] {
      const bool large = i == 4;
      const std::string bytes = large ? std::string((2 << 20) + 1, static_cast<char>('a' + i)) + salt
                                      : "small upload " + std::to_string(i) + " " + salt;
      statuses[i] = put(server.port(), token(i >= 3 ? "bob" : "alice"), bytes);
    });
  }
  // One of alice's and one of bob's wait for their locks; the others wait
  // for their turn, holding neither a thread nor a connection.
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted";
  ASSERT_TRUE(waitForCount(watcher, waiting, 2)) << server.log();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(save(server.port(), token("moderator"), "private", "Shares", "while-" + std::to_string(i), {{"N", i}}), 200);
  }
  auto guessed = client(server.port(), std::string(64, 'e')).Get("/v1/account");
  ASSERT_TRUE(guessed);
  EXPECT_EQ(guessed->status, 401);
  EXPECT_EQ(watcher.exec(waiting).integer(0, 0), 2) << "the uploads still wait";
  locker.exec("SELECT pg_advisory_unlock_all()");
  for (auto& thread : uploads) thread.join();
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200}));
}

// The store's work blocks the thread it runs on, so one account's requests
// at the store are at most its share of the database's connections (a
// quarter, and no more than a quarter of the threads): with sixteen
// threads and eight connections, alice's twenty uploads waiting in the
// database hold two, the rest wait their turn without a thread, and bob is
// served meanwhile.
TEST_F(DatabaseSharesTest, OneAccountsWaitingRequestsLeaveThreadsForOthers) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("turns.log"),
                                     {"--threads", "16", "--db-connections", "8"});
  PgConnection locker(cloudEnvironment().cluster().adminConninfo());
  PgConnection watcher(cloudEnvironment().cluster().adminConninfo());
  locker.exec("SELECT pg_advisory_lock(hashtextextended('zanvo.uploads:' || $1, 0))", {PgParam(testing::kAlice)});
  const std::string salt = randomHex(8);
  std::vector<std::thread> uploads;
  std::vector<int> statuses(20);
  for (int i = 0; i < 20; ++i)
    uploads.emplace_back([&, i] { statuses[i] = put(server.port(), token("alice"), "turn " + std::to_string(i) + salt); });
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted";
  ASSERT_TRUE(waitForCount(watcher, waiting, 2)) << server.log();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(save(server.port(), token("bob"), "private", "Turns", "while-" + std::to_string(i), {{"N", i}}), 200);
  EXPECT_EQ(watcher.exec(waiting).integer(0, 0), 2) << "the others wait for their turn";
  locker.exec("SELECT pg_advisory_unlock_all()");
  for (auto& thread : uploads) thread.join();
  EXPECT_EQ(statuses, std::vector<int>(20, 200));
}

// Quotas counted under a lock: saves and uploads of one account at once
// pass them no further than one at a time would.
TEST_F(DatabaseSharesTest, QuotasHoldAgainstSavesAndUploadsAtOnce) {
  auto& cluster = cloudEnvironment().cluster();
  struct Restore {
    const testing::PostgresCluster& cluster;
    ~Restore() {
      testing::initCloudDatabase(cluster, {"--max-records", std::to_string(kDefaultMaxRecordsPerAccount),
                                           "--max-pending-uploads", std::to_string(kDefaultMaxPendingUploads)});
    }
  } restore{cluster};
  testing::initCloudDatabase(cluster, {"--max-records", "3", "--max-pending-uploads", "2"});
  testing::CloudServerProcess server(cluster, dir_.file("race.log"));
  const CloudAccount racer = testing::addCloudUser(cluster, server.url(), "racer", std::nullopt, dir_.path().string());
  constexpr int kAtOnce = 8;
  auto race = [&](auto request) {
    std::map<int, int> statuses;
    std::mutex mu;
    std::barrier start(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        const int status = request(i);
        std::lock_guard lock(mu);
        ++statuses[status];
      });
    }
    for (auto& thread : threads) thread.join();
    return statuses;
  };
  auto saves = race([&](int i) {
    return save(server.port(), racer.token, i % 2 ? "public" : "private", "Race", "r" + std::to_string(i), {{"N", i}});
  });
  EXPECT_EQ(saves, (std::map<int, int>{{200, 3}, {413, 5}}));
  auto uploads = race([&](int i) { return put(server.port(), racer.token, "racing upload " + std::to_string(i)); });
  EXPECT_EQ(uploads, (std::map<int, int>{{200, 2}, {413, 6}}));
  auto counts = cloudEnvironment().admin().exec(
      "SELECT (SELECT count(*) FROM zanvo.records r JOIN zanvo.accounts a ON a.user_id = r.owner WHERE a.name = 'racer'), "
      "(SELECT records FROM zanvo.account_usage u JOIN zanvo.accounts a ON a.user_id = u.user_id WHERE a.name = 'racer')");
  EXPECT_EQ(counts.integer(0, 0), 3);
  EXPECT_EQ(counts.integer(0, 1), 3);
}

// A statement that runs past --statement-seconds (here one waiting for a
// table the test holds) ends, and its client gets 503 and can try again.
TEST_F(DatabaseSharesTest, AStatementPastItsTimeGets503) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("timeout.log"), {"--statement-seconds", "1"});
  PgConnection holder(cloudEnvironment().cluster().adminConninfo());
  holder.exec("BEGIN");
  holder.exec("LOCK TABLE zanvo.records IN ACCESS EXCLUSIVE MODE");
  auto fetch = [&] {
    return client(server.port(), token("alice")).Post("/v1/private/fetch", R"({"recordName": "held"})", "application/json");
  };
  auto held = fetch();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 503);
  EXPECT_EQ(nlohmann::json::parse(held->body)["error"]["code"], "serviceUnavailable");
  holder.exec("ROLLBACK");
  auto again = fetch();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
}

// What the database says goes to the log, each entry on one line, however
// many lines it said: here a statement's connection ended under it.
TEST_F(DatabaseSharesTest, ADatabaseErrorIsLoggedOnOneLine) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("lines.log"));
  PgConnection holder(cloudEnvironment().cluster().adminConninfo());
  holder.exec("BEGIN");
  holder.exec("LOCK TABLE zanvo.records IN ACCESS EXCLUSIVE MODE");
  int status = -1;
  std::thread saver([&] { status = save(server.port(), token("alice"), "private", "Lines", "ended", {{"N", 1}}); });
  PgConnection admin(cloudEnvironment().cluster().adminConninfo());
  const std::string waiting =
      "SELECT count(*) FROM pg_stat_activity WHERE usename = 'zanvo_service' AND wait_event_type = 'Lock'";
  ASSERT_TRUE(waitForCount(admin, waiting, 1));
  admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'zanvo_service' "
             "AND wait_event_type = 'Lock'");
  saver.join();
  holder.exec("ROLLBACK");
  EXPECT_EQ(status, 503);
  const std::string log = server.log();
  EXPECT_NE(log.find("database unavailable"), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.rfind("zanvo-cloudd:", 0) == 0 || (line.size() > 20 && line[4] == '-' && line[19] == 'Z'))
        << "a line that starts no entry: " << line;
}

// A starting server removes the upload folders of servers that are gone
// (nobody holds their lock) and loose upload files untouched for a day;
// a live server's folder, fresh files and other files stay. Its own folder
// goes when it stops.
TEST_F(DatabaseSharesTest, AStartingServerRemovesOnlyWhatDeadServersLeft) {
  const std::string uploads = dir_.file("uploads");
  fs::create_directories(uploads + "/zanvo-uploads-dead");
  fs::create_directories(uploads + "/zanvo-uploads-live");
  fs::create_directories(uploads + "/zanvo-uploads-making");
  for (const char* file : {"zanvo-uploads-dead/.lock", "zanvo-uploads-dead/zanvo-upload-1", "zanvo-uploads-live/.lock",
                           "zanvo-uploads-live/zanvo-upload-2", "zanvo-uploads-making/.lock-new", "zanvo-upload-old",
                           "zanvo-upload-new", "notes.txt"})
    testing::writeFile(uploads + "/" + file, "bytes");
  const int live = ::open((uploads + "/zanvo-uploads-live/.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  fs::last_write_time(uploads + "/zanvo-upload-old", fs::file_time_type::clock::now() - std::chrono::hours(25));

  std::set<std::string> after;
  {
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("clean.log"), {"--upload-folder", uploads});
    for (const auto& entry : fs::directory_iterator(uploads)) after.insert(entry.path().filename().string());
    EXPECT_EQ(put(server.port(), token("alice"), "an upload " + randomHex(4)), 200);
  }
  std::set<std::string> own;
  for (const std::string& name : after)
    if (name.rfind("zanvo-uploads-", 0) == 0 && name != "zanvo-uploads-live" && name != "zanvo-uploads-making")
      own.insert(name);
  ASSERT_EQ(own.size(), 1u) << "the server's own folder";
  for (const std::string& name : own) after.erase(name);
  EXPECT_EQ(after, (std::set<std::string>{"zanvo-uploads-live", "zanvo-uploads-making", "zanvo-upload-new", "notes.txt"}));
  EXPECT_TRUE(fs::exists(uploads + "/zanvo-uploads-live/zanvo-upload-2"));
  EXPECT_FALSE(fs::exists(uploads + "/" + *own.begin())) << "gone when the server stopped";
  ::close(live);
}

}  // namespace
}  // namespace zanvo
