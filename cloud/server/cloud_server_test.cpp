// zanvo-cloudd over HTTP: bad requests, limits, tokens, a server killed in
// the middle of saves, and what it refuses to start with.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "cloud/cloud_container.h"
#include "cloud/crypto.h"
#include "cloud/testing/assertions.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// One request on a fresh connection, written as given; the first answer
// (status line, headers and its Content-Length of body), or what came
// before the server closed the connection or 30 s passed.
std::string rawExchange(int port, const std::string& request) {
  const int fd = testing::connectLoopback(port, 0);
  // An empty answer fails the callers' checks for a status line, so a failed connection shows up
  // as a failed test.
  if (fd < 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const auto headEnd = answer.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      // The number starts 16 characters on, the length of "Content-Length: ". An answer without
      // the header counts as having no body and is complete at the end of its head.
      const auto length = answer.find("Content-Length: ");
      const size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
      // The 4 is the blank line that ends the head: with headEnd at 100 and a body of 20, the
      // answer is whole at 124 bytes. Stopping there matters on a kept-alive connection, where
      // waiting for the close would take longer.
      if (answer.size() >= headEnd + 4 + body) break;
    }
    pollfd wait{fd, POLLIN, 0};
    // The 30 s bound each wait for more bytes and start afresh after a read.
    if (::poll(&wait, 1, 30000) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// The tests share one server, database and set of accounts through cloudEnvironment(), so what one
// saves stays for the next; records get fresh names or names of their own. Files go to `dir_`,
// which each test has to itself.
class CloudServerTest : public ::testing::Test {
 protected:
  httplib::Client client(const std::string& token) {
    httplib::Client http("127.0.0.1", cloudEnvironment().server().port());
    // An empty token sends no Authorization header at all, which is how the tests ask as an
    // anonymous caller.
    if (!token.empty()) http.set_bearer_token_auth(token);
    return http;
  }
  // The server still answers, and it is the same process.
  void expectServing(const char* after) {
    const pid_t pid = cloudEnvironment().server().pid();
    auto answer = client(cloudEnvironment().account("alice").token).Get("/v1/account");
    // A failed ASSERT leaves this helper only; the test that called it carries on with its next
    // step.
    ASSERT_TRUE(answer) << after;
    EXPECT_EQ(answer->status, 200) << after;
    // Signal 0 delivers nothing and just asks whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << after;
    EXPECT_EQ(cloudEnvironment().server().pid(), pid) << after;
  }
  testing::ScratchDir dir_;
};

TEST_F(CloudServerTest, BadRequestsGetAClientErrorAndTheProcessServesTheNext) {
  // A valid token, so that the refusals below come from the request's content and not from a 401.
  const std::string token = cloudEnvironment().account("bob").token;
  // Well-formed by itself: in the case that embeds it, the numeric policy is the one thing wrong.
  const std::string record = R"("record": {"recordType": "Backups", "recordName": "R", "fields": {}})";
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"malformed JSON", "/v1/private/save", "{\"policy\": \"allKeys\", ", 400},
      {"not an object", "/v1/private/fetch", "\"R\"", 400},
      {"a number for a text", "/v1/private/fetch", R"({"recordName": 17})", 400},
      {"a policy that is a number", "/v1/private/save", R"({"policy": 1, )" + record + "}", 400},
      {"a control character in a name", "/v1/private/fetch", R"({"recordName": "a\u0001b"})", 400},
      {"a control character in a text", "/v1/public/save",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"Name": "\u001b[2J"}}})", 400},
      {"NUL in a text", "/v1/public/save",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"Name": "a\u0000"}}})", 400},
      {"limit -1", "/v1/public/query", R"({"recordType": "MainCodeTables", "limit": -1})", 400},
      {"a forged cursor", "/v1/public/query", R"({"recordType": "MainCodeTables", "cursor": "eyJ2IjoxfQ.c2lnbmF0dXJl"})", 400},
      {"an unknown member", "/v1/public/query", R"({"recordType": "B", "where": "1=1"})", 400},
      {"SQL in a key", "/v1/public/query", R"({"recordType": "B", "sortBy": {"key": "x') OR 1=1 --"}})", 400},
      {"another zone", "/v1/private/fetch", R"({"recordName": "R", "zone": "x"})", 400},
      {"an asset that was never sent", "/v1/private/save",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"D": {"asset": ")" +
           std::string(64, '0') + R"(", "size": 1}}}})",
       404},
      {"an unknown operation", "/v1/private/drop", "{}", 404},
      {"an unknown scope", "/v1/shared/fetch", R"({"recordName": "R"})", 404},
      {"a byte-order mark before the body", "/v1/private/fetch", "\xEF\xBB\xBF{\"recordName\": \"R\"}", 400},
  };
  for (const Case& c : cases) {
    auto answer = client(token).Post(c.path, c.body, "application/json");
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    // The body is checked too: a bare status line would not tell the client the reason.
    EXPECT_NE(answer->body.find("\"error\""), std::string::npos) << c.what;
    expectServing(c.what);
  }

  // The id has the right form, 64 hex digits, but is not the SHA-256 of the bytes sent, so the
  // refusal has to come from comparing the two.
  auto mismatch = client(token).Put("/v1/private/assets/" + std::string(64, 'a'), "not those bytes",
                                    "application/octet-stream");
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->status, 400);
  expectServing("an asset whose bytes do not match its id");

  const int port = cloudEnvironment().server().port();
  // Stops short of the blank line, so that each request can add its own framing headers and end
  // the head itself.
  const std::string head = "Host: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n";
  // Written by hand to control the framing: one chunk of 5 bytes, {}{}{, then the closing chunk of
  // 0. The 411 is for the missing Content-Length, before the broken JSON could matter.
  std::string chunked = rawExchange(port, "POST /v1/private/fetch HTTP/1.1\r\n" + head +
                                              "Transfer-Encoding: chunked\r\n\r\n5\r\n{}{}{\r\n0\r\n\r\n");
  // rfind() with position 0 looks at the very start alone, so this asks whether the answer begins
  // with that status.
  EXPECT_EQ(chunked.rfind("HTTP/1.1 411", 0), 0u) << chunked;
  expectServing("a chunked body");
}

TEST_F(CloudServerTest, AnOversizeBodyGets413BeforeItIsRead) {
  const std::string token = cloudEnvironment().account("alice").token;
  const int port = cloudEnvironment().server().port();
  const std::string head = "Host: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n";
  // Headers only: the server must answer without waiting for the gigabyte.
  std::string asset = rawExchange(port, "PUT /v1/private/assets/" + std::string(64, 'b') + " HTTP/1.1\r\n" + head +
                                            "Content-Length: 1073741824\r\n\r\n");
  // No body byte was sent, so an answer can rest on nothing but the announced length.
  EXPECT_EQ(asset.rfind("HTTP/1.1 413", 0), 0u) << asset;
  EXPECT_NE(asset.find("assetTooLarge"), std::string::npos) << asset;
  expectServing("an oversize asset");
  // 3000000 is above the default maxJsonBytes of 2 << 20, which is 2097152. A single byte of the
  // body follows, and the answer must not wait for the rest.
  std::string json = rawExchange(port, "POST /v1/public/save HTTP/1.1\r\n" + head + "Content-Length: 3000000\r\n\r\n{");
  EXPECT_EQ(json.rfind("HTTP/1.1 413", 0), 0u) << json;
  expectServing("an oversize request");
  // Without a token the size is refused first, and still unread.
  std::string anonymous = rawExchange(port, "PUT /v1/private/assets/" + std::string(64, 'b') +
                                                " HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\n");
  // The announced length does not fit in 32 bits, so this also covers a size that a narrower
  // integer would cut short.
  EXPECT_EQ(anonymous.rfind("HTTP/1.1 413", 0), 0u) << anonymous;
}

TEST_F(CloudServerTest, BadTokensAreRefusedAndNoLogHoldsAToken) {
  // Gathers every string that must appear in neither log: the accounts' real tokens, the made-up
  // ones below and the tagging key.
  std::vector<std::string> secrets;
  for (const char* who : {"alice", "bob", "moderator"}) secrets.push_back(cloudEnvironment().account(who).token);
  const std::string unknown = randomHex(32);
  const std::string malformed = "x" + randomHex(20);
  // Has the outline of a tagged token, but its parts are random, so the tag cannot match.
  const std::string wronglyTagged = "z1." + randomHex(32) + "." + randomHex(32);
  secrets.push_back(unknown);
  secrets.push_back(malformed);
  secrets.push_back(wronglyTagged);
  // The key that tags tokens is never logged either.
  secrets.push_back(std::string(
      cloudEnvironment().admin().exec("SELECT value #>> '{}' FROM zanvo.settings WHERE key = 'token_key'").text(0, 0)));

  // The empty string stands for a request with no token, which must get the same 401.
  for (const std::string& token : {unknown, malformed, wronglyTagged, std::string()}) {
    auto answer = client(token).Post("/v1/private/fetch", R"({"recordName": "R"})", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
    // The answer must not echo the token. Searching for an empty string would succeed at position
    // 0 and fail the check, so a byte not expected in the body is looked for instead.
    EXPECT_EQ(answer->body.find(token.empty() ? "\x01" : token), std::string::npos);
    expectServing("a bad token");
  }
  // The account of a bad token is unusable, and says so.
  CloudAccount forged = cloudEnvironment().account("bob");
  // Everything but the token stays bob's, so the error can be laid to the token alone.
  forged.token = unknown;
  auto container = CloudContainer::openRemote(forged, dir_.file("cache"));
  EXPECT_EQ(testing::fetchNow(container->privateDatabase(), "R").error().code, CloudErrorCode::NotAuthenticated);

  // Every account at work once, so that its requests are in the log.
  for (const char* who : {"alice", "bob", "moderator"}) {
    auto user = CloudContainer::openRemote(cloudEnvironment().account(who), dir_.file(std::string("cache-") + who));
    CloudRecord record("Backups", CloudRecord::newRecordName());
    record.set("Comment", std::string("logged?"));
    ASSERT_OK(testing::saveNow(user->privateDatabase(), record));
  }
  const std::string serverLog = cloudEnvironment().server().log();
  const std::string databaseLog = cloudEnvironment().cluster().serverLog();
  // Proves that the log was written and read: an empty one would pass all the searches below
  // without showing anything.
  EXPECT_NE(serverLog.find("POST /v1/private/save 200"), std::string::npos) << serverLog;
  for (const std::string& secret : secrets) {
    // The SHA-256 of each secret is searched for as well, since a log line could give away the
    // hash instead of the token.
    for (const std::string& text : {secret, sha256Hex(secret)}) {
      EXPECT_EQ(serverLog.find(text), std::string::npos) << "the server log holds a token, its hash or the key";
      EXPECT_EQ(databaseLog.find(text), std::string::npos) << "the database log holds a token, its hash or the key";
    }
  }
  // useradd names the file, not the token.
  auto added = testing::runProgram({testing::cloudServerProgram(), "useradd", "carol", "--output",
                                    dir_.file("carol.json"), "--database", cloudEnvironment().cluster().adminConninfo()});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  // The token is read back from the file, as there is no other way to know what to look for in the
  // program's output.
  auto carol = readAccountFile(dir_.file("carol.json"));
  ASSERT_OK(carol);
  EXPECT_EQ(added.output.find(carol->token), std::string::npos) << added.output;
  EXPECT_NE(added.output.find("carol.json"), std::string::npos) << added.output;
}

TEST_F(CloudServerTest, AssetsAreReadOnlyThroughARecordTheCallerMayRead) {
  auto alice = CloudContainer::openRemote(cloudEnvironment().account("alice"), dir_.file("alice"));
  const std::string secret = "alice's private settings";
  testing::writeFile(dir_.file("secret.plist"), secret);
  CloudRecord backup("Backups", CloudRecord::newRecordName());
  backup.set("Config", CloudAsset::fromFile(dir_.file("secret.plist")));
  ASSERT_OK(testing::saveNow(alice->privateDatabase(), backup));
  // An asset's id is the SHA-256 of its bytes, so the test can work it out without asking the
  // server. Bob gets the same id below, which shows that knowing it is not enough to read the
  // asset.
  const std::string id = sha256Hex(secret);
  const std::string bobToken = cloudEnvironment().account("bob").token;

  // A download names the record and the field that lead to the asset; the right to read is judged
  // through them.
  httplib::Params params{{"recordName", backup.recordName()}, {"key", "Config"}};
  auto own = client(cloudEnvironment().account("alice").token).Get("/v1/private/assets/" + id, params, {});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(own->body, secret);
  for (const char* scope : {"private", "public"}) {
    auto stolen = client(bobToken).Get(std::string("/v1/") + scope + "/assets/" + id, params, {});
    ASSERT_TRUE(stolen);
    // The same 404 as for an asset that was never sent, so the status does not tell bob that alice
    // has it.
    EXPECT_EQ(stolen->status, 404) << scope;
    EXPECT_EQ(stolen->body.find(secret), std::string::npos);
  }
  // Sending the bytes proves bob has them: then he may name the asset too.
  CloudRecord copy("Backups", CloudRecord::newRecordName());
  // Names the asset by id and size with an empty local path, so the client has no bytes to send
  // and the server must refuse the claim.
  copy.set("Config", CloudAsset{"", id, static_cast<int64_t>(secret.size())});
  auto bob = CloudContainer::openRemote(cloudEnvironment().account("bob"), dir_.file("bob"));
  EXPECT_EQ(testing::saveNow(bob->privateDatabase(), copy).error().code, CloudErrorCode::AssetUnavailable);
  copy.set("Config", CloudAsset::fromFile(dir_.file("secret.plist")));
  ASSERT_OK(testing::saveNow(bob->privateDatabase(), copy));
}

TEST_F(CloudServerTest, AKilledServerLeavesEveryRecordWholeOldOrNew) {
  // A server of its own on the shared database: killing it leaves the one the other tests use
  // running.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("killed.log"));
  constexpr int kClients = 8;
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = server.url();
  // Each generation's bytes can be told apart: generation 1 is filled with 'b' and so is 27, as 27
  // % 26 is 1, but the first line names the generation and the client. At 64 KiB and more, an
  // asset made of two halves would show.
  auto content = [](int client, int64_t gen) {
    return "gen " + std::to_string(gen) + " of client " + std::to_string(client) + "\n" + std::string(65536, char('a' + gen % 26));
  };
  std::mutex mu;
  std::condition_variable progress;
  int acknowledged = 0;
  std::vector<int64_t> acked(kClients, 0);
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<CloudContainer>> containers;
  // All opened before any thread starts, so the vector does not grow while the threads index it.
  for (int c = 0; c < kClients; ++c) containers.push_back(CloudContainer::openRemote(account, dir_.file("c" + std::to_string(c))));
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      // Ends when a save fails, which the kill brings about; until then each client sends its
      // generations strictly one after another.
      for (int64_t gen = 1;; ++gen) {
        const std::string file = dir_.file("data-" + std::to_string(c) + "-" + std::to_string(gen));
        testing::writeFile(file, content(c, gen));
        CloudRecord record("KillTest", "kill-" + std::to_string(c));
        // The same generation goes into all three fields, so that a mix of two saves can be seen
        // after the restart.
        record.set("Gen", gen);
        record.set("Text", std::to_string(gen));
        record.set("Data", CloudAsset::fromFile(file));
        const bool saved = testing::saveNow(containers[c]->privateDatabase(), record, SavePolicy::AllKeys).ok();
        std::filesystem::remove(file);
        if (!saved) return;
        std::lock_guard lock(mu);
        // Noted only after the save was answered, so `acked` never runs ahead of what the server
        // confirmed. The lock covers the writes; the main thread reads the entries after joining.
        acked[c] = gen;
        ++acknowledged;
        progress.notify_all();
      }
    });
  }
  {
    std::unique_lock lock(mu);
    // With 8 clients, 60 saves mean that at least one has passed generation 7, as 8 * 7 is 56. The
    // kill therefore meets records being replaced and not just created.
    progress.wait(lock, [&] { return acknowledged >= 60; });
  }
  server.kill();  // with saves in flight
  // Returns because every client's next save fails once the server is gone.
  for (std::thread& thread : threads) thread.join();

  server.start();
  // Asked for again, so that the test does not rely on the restarted server having kept its port.
  account.url = server.url();
  // A container with a folder of its own, so that the answers cannot come from files the writers
  // left in theirs.
  auto check = CloudContainer::openRemote(account, dir_.file("check"));
  for (int c = 0; c < kClients; ++c) {
    auto stored = testing::fetchNow(check->privateDatabase(), "kill-" + std::to_string(c));
    if (acked[c] == 0 && !stored && stored.error().code == CloudErrorCode::NotFound) continue;  // never saved: old
    ASSERT_OK(stored);
    const int64_t gen = *stored->getInteger("Gen");
    EXPECT_GE(gen, acked[c]) << "an acknowledged save was lost";
    // One above the last confirmed is allowed: the save may have been stored and its answer lost
    // in the kill. With 7 confirmed, 7 or 8 may be found but not 9, since a client starts 9 only
    // after 8 was confirmed.
    EXPECT_LE(gen, acked[c] + 1);
    EXPECT_EQ(stored->getString("Text"), std::to_string(gen)) << "a record is half old, half new";
    // Compares the asset's bytes with those of the generation the record claims, so a record
    // pointing at another save's asset fails here.
    EXPECT_EQ(testing::readFile(stored->getAsset("Data")->path), content(c, gen));
  }
  // The restarted server must take new saves as well as serve the old records.
  CloudRecord after("KillTest", "after-restart");
  after.set("Gen", int64_t{1});
  EXPECT_OK(testing::saveNow(check->privateDatabase(), after));
}

TEST_F(CloudServerTest, OverTlsTheClientTrustsTheAccountsCertificateOnly) {
  const std::string key = dir_.file("key.pem");
  const std::string certificate = dir_.file("certificate.pem");
  // Self-signed and made for this run. -nodes leaves the key without a passphrase, which the
  // server would have no one to ask for, and the subjectAltName carries the IP because clients
  // match an address against that entry.
  auto made = testing::runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                   certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("tls.log"),
                                     {"--tls-cert", certificate, "--tls-key", key});
  ASSERT_EQ(server.url().rfind("https://", 0), 0u);
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = server.url();
  // A self-signed certificate is its own authority, so the same file serves as the client's root.
  account.caFile = certificate;
  auto trusted = CloudContainer::openRemote(account, dir_.file("trusted"));
  testing::writeFile(dir_.file("table"), "over TLS");
  CloudRecord record("Backups", CloudRecord::newRecordName());
  // An asset is included so that the upload and the download cross TLS too, not just the JSON
  // requests.
  record.set("CodeTable", CloudAsset::fromFile(dir_.file("table")));
  ASSERT_OK(testing::saveNow(trusted->privateDatabase(), record));
  auto fetched = testing::fetchNow(trusted->privateDatabase(), record.recordName());
  ASSERT_OK(fetched);
  EXPECT_EQ(testing::readFile(fetched->getAsset("CodeTable")->path), "over TLS");

  // Without the certificate the server is a stranger; plain HTTP gets nowhere.
  account.caFile.clear();
  auto stranger = CloudContainer::openRemote(account, dir_.file("stranger"));
  EXPECT_EQ(testing::fetchNow(stranger->privateDatabase(), record.recordName()).error().code,
            CloudErrorCode::NetworkFailure);
  account.url = "http://127.0.0.1:" + std::to_string(server.port());
  auto plain = CloudContainer::openRemote(account, dir_.file("plain"));
  // Any error will do here: a port that expects a TLS handshake gives plain HTTP no well-defined
  // answer.
  EXPECT_FALSE(testing::fetchNow(plain->privateDatabase(), record.recordName()));
}

TEST_F(CloudServerTest, TheServerRefusesToRunWithPowersItShouldNotHave) {
  const auto& cluster = cloudEnvironment().cluster();
  // Port 0 takes any free port, so a port in use cannot be the cause of the exit.
  auto asAdmin = testing::runProgram({testing::cloudServerProgram(), "serve", "--database", cluster.adminConninfo(),
                                      "--listen", "127.0.0.1:0"});
  EXPECT_EQ(asAdmin.exitCode, 1);
  EXPECT_NE(asAdmin.output.find("superuser"), std::string::npos) << asAdmin.output;
  auto open = testing::runProgram({testing::cloudServerProgram(), "serve", "--database", cluster.serviceConninfo(),
                                   "--listen", "0.0.0.0:0"});
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.output.find("loopback"), std::string::npos) << open.output;
  auto badUser = testing::runProgram({testing::cloudServerProgram(), "useradd", "dave", "--record-name", "_XYZ",
                                      "--output", dir_.file("dave.json"), "--database", cluster.adminConninfo()});
  EXPECT_EQ(badUser.exitCode, 1);
  // A refused useradd must leave no account file behind, as one would hold a token for an account
  // that does not exist.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("dave.json")));
  // alice already exists in the shared database, so adding her again must fail, and again without
  // writing a file.
  auto twice = testing::runProgram({testing::cloudServerProgram(), "useradd", "alice", "--output", dir_.file("a.json"),
                                    "--database", cluster.adminConninfo()});
  EXPECT_EQ(twice.exitCode, 1) << twice.output;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a.json")));
}

}  // namespace
}  // namespace zanvo
