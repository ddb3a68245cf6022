// What a server needs to start and keeps across `init`: the token key that
// tagged the accounts' tokens is never replaced unasked, a server whose key
// is not the one the database records refuses to start and says why, and a
// start-up statement that runs out of time is tried again, not the end.
// Each case on a database of its own in the environment's cluster.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/account_file.h"
#include "cloud/crypto.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

class ServerStartTest : public ::testing::Test {
 protected:
  ServerStartTest() : database_("zanvo_start_" + randomHex(4)) {
    cloudEnvironment().admin().exec("CREATE DATABASE " + database_);
    admin_ = std::make_unique<PgConnection>(cluster().conninfo("postgres", database_));
  }
  ~ServerStartTest() override {
    admin_.reset();
    cloudEnvironment().admin().exec("DROP DATABASE " + database_ + " WITH (FORCE)");
  }

  testing::PostgresCluster& cluster() { return cloudEnvironment().cluster(); }
  std::string adminConninfo() { return cluster().conninfo("postgres", database_); }
  std::vector<std::string> serveArgs() { return {"--database", cluster().conninfo("zanvo_service", database_)}; }

  testing::ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), testing::cloudServerProgram());
    args.insert(args.end(), {"--database", adminConninfo()});
    return testing::runProgram(args);
  }
  // A new account's tagged token.
  std::string addUser(const std::string& name) {
    const std::string file = dir_.file(name + ".json");
    auto added = run({"useradd", name, "--output", file});
    EXPECT_EQ(added.exitCode, 0) << added.output;
    auto account = readAccountFile(file);
    return account ? account->token : "";
  }
  std::string setting(const std::string& key) {
    auto result = admin_->exec("SELECT value #>> '{}' FROM zanvo.settings WHERE key = $1", {PgParam(key)});
    return result.rows() ? std::string(result.text(0, 0)) : "";
  }
  void putSetting(const std::string& key, const std::string& text) {
    admin_->exec("INSERT INTO zanvo.settings VALUES ($1, to_jsonb($2::text)) "
                 "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
                 {PgParam(key), PgParam(text)});
  }
  // GET /v1/account with `token` on a server of this database.
  int statusOf(const std::string& token) {
    testing::CloudServerProcess server(cluster(), dir_.file("serve.log"), serveArgs());
    httplib::Client http("127.0.0.1", server.port());
    http.set_bearer_token_auth(token);
    auto answer = http.Get("/v1/account");
    return answer ? answer->status : 0;
  }
  // Why a server of this database did not start; empty when it did.
  std::string refusalOfServe() {
    try {
      testing::CloudServerProcess server(cluster(), dir_.file("refused.log"), serveArgs());
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  testing::ScratchDir dir_;
  const std::string database_;
  std::unique_ptr<PgConnection> admin_;
};

// init over a database that lost its key row (alone, or with the row of its
// fingerprint) while an account holds a token the key tagged: init refuses
// and says how to go on, and mints nothing; the key put back, the token is
// answered as before.
TEST_F(ServerStartTest, InitNeverReplacesAKeyThatTaggedTokens) {
  ASSERT_EQ(run({"init"}).exitCode, 0);
  const std::string token = addUser("keeper");
  ASSERT_EQ(statusOf(token), 200);
  const std::string key = setting("token_key");
  ASSERT_FALSE(key.empty());

  for (const char* lost : {"key = 'token_key'", "key IN ('token_key', 'token_key_fingerprint')"}) {
    SCOPED_TRACE(lost);
    admin_->exec(std::string("DELETE FROM zanvo.settings WHERE ") + lost);
    auto init = run({"init"});
    EXPECT_NE(init.exitCode, 0) << "init replaced a key that tagged a token: " << init.output;
    EXPECT_NE(init.output.find("lost its token key"), std::string::npos) << init.output;
    EXPECT_NE(init.output.find("--new-token-key"), std::string::npos) << init.output;
    EXPECT_EQ(setting("token_key"), "") << "init minted a key";
    putSetting("token_key", key);
    ASSERT_EQ(run({"init"}).exitCode, 0);
    EXPECT_EQ(statusOf(token), 200) << "the token under its own key, put back";
  }
}

// A key that is not the one the database records (a row written by hand, a
// restore of the wrong backup): servers refuse to start and name both
// fingerprints, useradd and init refuse too; asked for a new key, init
// makes one, the old token is refused and a rotated one answered.
TEST_F(ServerStartTest, AServerWhoseKeyIsNotTheRecordedOneRefusesToStart) {
  ASSERT_EQ(run({"init"}).exitCode, 0);
  const std::string token = addUser("holder");
  const std::string key = setting("token_key");
  const std::string recorded = setting("token_key_fingerprint");
  EXPECT_EQ(recorded, tokenKeyFingerprint(key));

  const std::string other = randomHex(32);
  putSetting("token_key", other);
  const std::string refusal = refusalOfServe();
  EXPECT_NE(refusal, "") << "a server started with a key that would refuse every issued token";
  EXPECT_NE(refusal.find(tokenKeyFingerprint(other)), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(recorded), std::string::npos) << refusal;
  EXPECT_NE(run({"useradd", "late", "--output", dir_.file("late.json")}).exitCode, 0);
  EXPECT_NE(run({"init"}).exitCode, 0);

  putSetting("token_key", key);
  EXPECT_EQ(statusOf(token), 200);

  auto renewed = run({"init", "--new-token-key", "yes"});
  ASSERT_EQ(renewed.exitCode, 0) << renewed.output;
  EXPECT_NE(setting("token_key"), key);
  EXPECT_EQ(setting("token_key_fingerprint"), tokenKeyFingerprint(setting("token_key")));
  EXPECT_EQ(statusOf(token), 401);
  auto rotated = run({"rotate", "holder", "--output", dir_.file("rotated.json")});
  ASSERT_EQ(rotated.exitCode, 0) << rotated.output;
  auto account = readAccountFile(dir_.file("rotated.json"));
  ASSERT_TRUE(account);
  EXPECT_EQ(statusOf(account->token), 200);
}

// The settings held locked past the server's statement limit as it starts
// (a busy database): the server says it will try again, and starts once
// the lock goes; a token is answered.
TEST_F(ServerStartTest, AStartUpStatementOutOfTimeIsTriedAgain) {
  ASSERT_EQ(run({"init"}).exitCode, 0);
  const std::string token = addUser("patient");
  PgConnection locker(adminConninfo());
  locker.exec("BEGIN");
  locker.exec("LOCK TABLE zanvo.settings IN ACCESS EXCLUSIVE MODE");

  const std::string log = dir_.file("patient.log");
  std::atomic<bool> started{false};
  std::atomic<bool> sawRetry{false};
  std::thread releaser([&] {
    for (int i = 0; i < 6000 && !started; ++i) {
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line))
        if (line.find("trying again") != std::string::npos) sawRetry = true;
      if (sawRetry) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    locker.exec("COMMIT");
  });
  std::string refusal;
  int status = 0;
  try {
    std::vector<std::string> args = serveArgs();
    args.insert(args.end(), {"--statement-seconds", "1"});
    testing::CloudServerProcess server(cluster(), log, args);
    started = true;
    httplib::Client http("127.0.0.1", server.port());
    http.set_bearer_token_auth(token);
    auto answer = http.Get("/v1/account");
    status = answer ? answer->status : 0;
  } catch (const std::runtime_error& e) {
    started = true;
    refusal = e.what();
  }
  releaser.join();
  EXPECT_EQ(refusal, "") << "the server ended on a start-up statement's time limit";
  EXPECT_TRUE(sawRetry) << "no word of trying again in the log";
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace zanvo
