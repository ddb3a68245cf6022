// The rules hold in PostgreSQL itself: statements sent as the service role,
// as the server would send them were its own checks wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cloud/cloud_container.h"
#include "cloud/crypto.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/assertions.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/cloud_server_process.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
namespace fs = std::filesystem;

// What as() reports about one statement. When the statement throws, the assignment to rows is
// skipped, so rows stays at -1 next to the SQLSTATE; the tables of cases below write -1 for the
// same reason.
struct Outcome {
  int64_t rows = -1;       // rows returned or touched
  std::string sqlstate;    // empty when it ran
};

// Sends statements over one connection of the service role, shared by the suite, while the tests
// prepare and inspect data through the environment's admin connection. as() undoes what it did;
// committed() leaves its rows in the database, so tests that use it need names or contents of
// their own. GoogleTest builds a new fixture object for each test, which gives each one its own
// dir_.
class ServiceRoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<PgConnection>(cloudEnvironment().cluster().serviceConninfo());
  }
  static void TearDownTestSuite() { service_.reset(); }

  // One statement in a transaction of its own as `caller` (none: no caller).
  Outcome as(const std::optional<std::string>& caller, const std::string& sql, const std::vector<PgParam>& params = {}) {
    Outcome outcome;
    // BEGIN stands outside the try, so a failure here ends the test as an exception instead of
    // passing for the statement's own SQLSTATE.
    service_->exec("BEGIN");
    try {
      // The third argument, true, limits the setting to this transaction. Without it the caller
      // would outlive the ROLLBACK on the shared connection, and a later call with no caller would
      // run as the previous one.
      if (caller) service_->exec("SELECT set_config('app.uid', $1, true)", {PgParam(*caller)});
      auto result = service_->exec(sql, params);
      // A SELECT that found something is measured by its rows; an UPDATE, INSERT or DELETE without
      // RETURNING yields no rows, so its number comes from affected().
      outcome.rows = result.rows() > 0 ? result.rows() : result.affected();
      // A count query returns one row whatever it counted, so rows() would report 1 even for "sees
      // nothing". The counted number replaces it: a count of 0 gives rows 0. The test is on the
      // start of the text, so a count must be written exactly as "SELECT count".
      if (sql.rfind("SELECT count", 0) == 0) outcome.rows = result.integer(0, 0);
    } catch (const PgError& e) {
      outcome.sqlstate = e.sqlstate();
    }
    // Needed on both paths: it discards the effects of a statement that ran, and it ends a
    // transaction that an error aborted, in which PostgreSQL would refuse every further query on
    // the shared connection.
    service_->exec("ROLLBACK");
    return outcome;
  }

  // Statements in one transaction as `caller`, then COMMIT: the SQLSTATE of
  // the first that failed (the commit's included), or empty.
  std::string committed(const std::string& caller, const std::vector<std::vector<std::string>>& statements) {
    std::string state;
    service_->exec("BEGIN");
    try {
      service_->exec("SELECT set_config('app.uid', $1, true)", {PgParam(caller)});
      for (const auto& statement : statements) {
        // The first string is the SQL and the rest become $1, $2 and so on, all as text:
        // {addPiece, id, "1", "more"} binds id, "1" and "more". A statement must hold at least its
        // SQL, or begin() + 1 would run past the end. The parameters only view the strings, which
        // live in the caller's list until exec returns.
        std::vector<PgParam> params(statement.begin() + 1, statement.end());
        service_->exec(statement.front(), params);
      }
      // COMMIT is inside the try because some rules are checked only then; their SQLSTATE is
      // reported like that of any statement.
      service_->exec("COMMIT");
      return "";
    } catch (const PgError& e) {
      state = e.sqlstate();
    }
    // After a failed statement this ends the aborted transaction. After a failed COMMIT the
    // transaction is already over, and PostgreSQL answers ROLLBACK with a warning, not an error.
    service_->exec("ROLLBACK");
    return state;
  }

  static std::unique_ptr<PgConnection> service_;
  testing::ScratchDir dir_;
};

std::unique_ptr<PgConnection> ServiceRoleTest::service_;

TEST_F(ServiceRoleTest, OwnsNothingAndMayServe) {
  // The same check must find nothing for the service role and something for the admin connection;
  // the second half shows that it can tell the two apart.
  EXPECT_FALSE(servingRoleProblem(*service_));
  EXPECT_TRUE(servingRoleProblem(cloudEnvironment().admin()));
  // PostgreSQL exempts a table's owner from its row-level security unless that is forced, so who
  // owns the tables matters to every policy tested below. The count is of tables with any other
  // owner, hence 0.
  auto owned = cloudEnvironment().admin().exec(
      "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'zanvo' AND tableowner <> 'zanvo_owner'");
  EXPECT_EQ(owned.integer(0, 0), 0);
  // Accounts and settings are out of its reach; tokens are kept as hashes.
  EXPECT_EQ(as(testing::kBob, "SELECT * FROM zanvo.accounts").sqlstate, "42501");
  // 42501 is PostgreSQL's insufficient_privilege. Here the statement itself is refused, unlike a
  // policy that merely hides rows and lets an UPDATE succeed on none.
  EXPECT_EQ(as(testing::kBob, "UPDATE zanvo.settings SET value = '[]' WHERE key = 'moderators'").sqlstate, "42501");
  EXPECT_EQ(as(testing::kBob, "DELETE FROM zanvo.record_assets").sqlstate, "42501");
  const std::string token = cloudEnvironment().account("bob").token;
  auto stored = cloudEnvironment().admin().exec("SELECT token_hash FROM zanvo.accounts WHERE user_id = $1",
                                                {PgParam(testing::kBob)});
  ASSERT_EQ(stored.rows(), 1);
  EXPECT_EQ(stored.text(0, 0), sha256Hex(token));
  // The service role cannot select from zanvo.accounts, yet this function gives it the user id for
  // a hash. No app.uid is set, since the caller is not known before the lookup.
  auto lookedUp = service_->exec("SELECT zanvo.authenticate($1)", {PgParam(sha256Hex(token))});
  EXPECT_EQ(lookedUp.text(0, 0), testing::kBob);
}

TEST_F(ServiceRoleTest, TwoUsersAndAModeratorPassEveryRuleInSql) {
  // Alice's records, made through the server.
  auto alice = CloudContainer::openRemote(cloudEnvironment().account("alice"), dir_.file("cache"));
  // The contents matter later: their SHA-256 gives the asset ids, and their lengths, 10 and 12
  // bytes, are the sizes that the inserts naming these assets use.
  testing::writeFile(dir_.file("secret"), "alice only");
  testing::writeFile(dir_.file("table"), "shared table");
  CloudRecord backup("Backups", CloudRecord::newRecordName());
  backup.set("Config", CloudAsset::fromFile(dir_.file("secret")));
  ASSERT_OK(testing::saveNow(alice->privateDatabase(), backup));
  CloudRecord shared("MainCodeTables", CloudRecord::newRecordName());
  shared.set("Name", std::string("五笔"));
  shared.set("DownloadTimes", int64_t{0});
  shared.set("Data", CloudAsset::fromFile(dir_.file("table")));
  ASSERT_OK(testing::saveNow(alice->publicDatabase(), shared));
  const std::string secretId = sha256Hex("alice only");
  const std::string tableId = sha256Hex("shared table");
  const std::string mine = backup.recordName();
  const std::string theirs = shared.recordName();
  const std::string bob = testing::kBob;
  const std::string moderator = testing::kModerator;

  // One statement and what must come of it. rows is compared only when sqlstate is empty.
  struct Case {
    const char* what;
    std::optional<std::string> caller;
    std::string sql;
    std::vector<std::string> params;
    int64_t rows;          // when it runs
    std::string sqlstate;  // when it fails
  };
  const std::string insert =
      "INSERT INTO zanvo.records (scope, owner, zone, name, type, fields) "
      "VALUES ($1, $2, '_defaultZone', $3, 'MainCodeTables', $4::jsonb)";
  // Refusals take two forms. Where a policy hides a row, the statement runs and touches 0 rows:
  // bob's DELETE of a public record he can read ends so. Where the row is reachable but the change
  // is not allowed, an error comes back, as for his rename. Since as() rolls back, the cases don't
  // build on each other: "bobs" can be inserted again and again, and the assets keep their records
  // after the moderator's delete. The long description has 16400 characters, just above 16 KiB
  // (16384).
  const Case cases[] = {
      {"alice reads her backup", testing::kAlice, "SELECT count(*) FROM zanvo.records WHERE name = $1", {mine}, 1, ""},
      {"bob does not see it", bob, "SELECT count(*) FROM zanvo.records WHERE name = $1", {mine}, 0, ""},
      {"nor does a moderator", moderator, "SELECT count(*) FROM zanvo.records WHERE name = $1", {mine}, 0, ""},
      {"nobody without a caller", std::nullopt, "SELECT count(*) FROM zanvo.records", {}, 0, ""},
      {"bob cannot read its asset", bob, "SELECT count(*) FROM zanvo.assets WHERE id = $1", {secretId}, 0, ""},
      {"alice can", testing::kAlice, "SELECT count(*) FROM zanvo.assets WHERE id = $1", {secretId}, 1, ""},
      {"bob reads the public asset", bob, "SELECT count(*) FROM zanvo.assets WHERE id = $1", {tableId}, 1, ""},
      {"bob cannot change her backup", bob,
       "UPDATE zanvo.records SET fields = '{}' WHERE name = $1", {mine}, 0, ""},
      {"bob cannot delete her backup", bob, "DELETE FROM zanvo.records WHERE name = $1", {mine}, 0, ""},
      {"bob cannot rename her table", bob,
       "UPDATE zanvo.records SET fields = jsonb_set(fields, '{Name}', '\"x\"') WHERE name = $1", {theirs}, -1, "ZN403"},
      {"bob counts a download", bob,
       "UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', '1') WHERE name = $1", {theirs}, 1, ""},
      {"bob cannot change a count and the name", bob,
       "UPDATE zanvo.records SET fields = jsonb_set(jsonb_set(fields, '{DownloadTimes}', '6'), '{Name}', '\"x\"') "
       "WHERE name = $1", {theirs}, -1, "ZN403"},
      {"bob cannot take her table over", bob, "UPDATE zanvo.records SET owner = $2 WHERE name = $1", {theirs, bob}, -1,
       "ZN403"},
      {"bob cannot delete her table", bob, "DELETE FROM zanvo.records WHERE name = $1", {theirs}, 0, ""},
      {"a moderator renames it", moderator,
       "UPDATE zanvo.records SET fields = jsonb_set(fields, '{Name}', '\"x\"') WHERE name = $1", {theirs}, 1, ""},
      {"a moderator deletes it", moderator, "DELETE FROM zanvo.records WHERE name = $1", {theirs}, 1, ""},
      {"bob cannot create for alice", bob, insert, {"public", testing::kAlice, "forged", "{}"}, -1, "ZN403"},
      {"bob creates his own", bob, insert, {"public", bob, "bobs", "{\"Name\": \"表\"}"}, 1, ""},
      {"a forbidden word", bob, insert, {"public", bob, "bobs", "{\"Description\": \"自用\"}"}, -1, "ZN422"},
      {"a public record above 16 KiB", bob, insert,
       {"public", bob, "bobs", "{\"Description\": \"" + std::string(16400, 'x') + "\"}"}, -1, "ZNS13"},
      {"a private one of 16 KiB and more", bob, insert,
       {"private", bob, "bobs", "{\"Description\": \"" + std::string(16400, 'x') + "\"}"}, 1, ""},
      {"a forbidden word in a private record is fine", bob, insert,
       {"private", bob, "bobs", "{\"Description\": \"自用\"}"}, 1, ""},
      {"naming her private asset", bob, insert,
       {"private", bob, "thief", "{\"D\": {\"asset\": \"" + secretId + "\", \"size\": 10}}"}, -1, "ZN404"},
      {"naming the public asset", bob, insert,
       {"private", bob, "copy", "{\"D\": {\"asset\": \"" + tableId + "\", \"size\": 12}}"}, 1, ""},
      {"an asset whose id is not its hash", bob,
       "INSERT INTO zanvo.assets (id, size, data) VALUES ($1, 3, 'abc')", {std::string(64, 'f')}, -1, "42501"},
      {"someone else's upload", bob,
       "INSERT INTO zanvo.asset_uploads (asset_id, uploader, uploaded) VALUES ($1, $2, 0)", {tableId, testing::kAlice},
       -1, "42501"},
      {"writing links", bob, "INSERT INTO zanvo.record_assets VALUES (1, $1)", {tableId}, -1, "42501"},
  };
  for (const Case& c : cases) {
    std::vector<PgParam> params(c.params.begin(), c.params.end());
    Outcome outcome = as(c.caller, c.sql, params);
    EXPECT_EQ(outcome.sqlstate, c.sqlstate) << c.what;
    if (c.sqlstate.empty()) {
      EXPECT_EQ(outcome.rows, c.rows) << c.what;
    }
  }
  // Every case rolled back: the records are as the server left them.
  auto after = testing::fetchNow(alice->publicDatabase(), theirs);
  ASSERT_OK(after);
  // Bob's case wrote 1 here and the moderator's deleted the record; finding it with 0 shows that
  // neither was kept.
  EXPECT_EQ(after->getInteger("DownloadTimes"), 0);
}

// An asset's bytes come in 1 MiB pieces: in order, each full but the last,
// whole at commit and hashing to the asset's id; none can be added to an
// asset stored before, and none is read unless a record the caller may read
// names the asset.
TEST_F(ServiceRoleTest, AnAssetsPiecesAreWholeInOrderAndHashToItsId) {
  const std::string bob = testing::kBob;
  // What this test stores stays in the database, so the salt gives each run new contents and thus
  // new asset ids. With fixed contents a second run would meet the asset of the first.
  const std::string salt = randomHex(8);
  const std::string whole = "whole " + salt;
  const std::string wholeId = sha256Hex(whole);
  // data is NULL because the bytes go to zanvo.asset_chunks. The size is declared here, before any
  // piece arrives, and the pieces are measured against it.
  const std::string addAsset = "INSERT INTO zanvo.assets (id, size, data) VALUES ($1, $2::bigint, NULL)";
  const std::string addPiece =
      "INSERT INTO zanvo.asset_chunks (asset_id, seq, data) VALUES ($1, $2::int, convert_to($3, 'UTF8'))";
  const std::string size = std::to_string(whole.size());
  // Exactly one full piece, 1 << 20 = 1048576 bytes. twoPieces adds the salt, so its piece 0 is
  // full and its piece 1 holds just the salt.
  const std::string big(1 << 20, 'p');
  const std::string twoPieces = big + salt;
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> statements;
    std::string sqlstate;
  };
  // The order counts, because committed() keeps what succeeds. The refused attempts come first and
  // leave no asset row behind, so the same id can be inserted again by the case that succeeds. The
  // last two cases need the whole asset already stored: they offer a further piece, then the very
  // bytes it has.
  const Case cases[] = {
      {"a piece short of the end", {{addAsset, wholeId, size}, {addPiece, wholeId, "0", whole.substr(1)}}, "ZN400"},
      {"pieces that miss the end", {{addAsset, wholeId, size}}, "ZN400"},
      {"bytes of another hash",
       {{addAsset, wholeId, size}, {addPiece, wholeId, "0", std::string(whole.size(), 'x')}}, "ZN400"},
      {"a piece out of order", {{addAsset, sha256Hex(twoPieces), std::to_string(twoPieces.size())},
                                {addPiece, sha256Hex(twoPieces), "1", salt}}, "ZN400"},
      {"a short piece before the last", {{addAsset, sha256Hex(twoPieces), std::to_string(twoPieces.size())},
                                         {addPiece, sha256Hex(twoPieces), "0", salt}}, "ZN400"},
      {"two pieces in order", {{addAsset, sha256Hex(twoPieces), std::to_string(twoPieces.size())},
                               {addPiece, sha256Hex(twoPieces), "0", big},
                               {addPiece, sha256Hex(twoPieces), "1", salt}}, ""},
      {"one whole piece", {{addAsset, wholeId, size}, {addPiece, wholeId, "0", whole}}, ""},
      {"a piece added to it later", {{addPiece, wholeId, "1", "more"}}, "ZN400"},
      {"a piece in its place", {{addPiece, wholeId, "0", whole}}, "ZN400"},
  };
  for (const Case& c : cases) EXPECT_EQ(committed(bob, c.statements), c.sqlstate) << c.what;
  // No record names it: nobody reads its pieces, not even their sender.
  EXPECT_EQ(as(bob, "SELECT count(*) FROM zanvo.asset_chunks WHERE asset_id = $1", {PgParam(wholeId)}).rows, 0);
  // Read as admin, since the policies hide the pieces from bob. Joined by seq they must equal the
  // original, so the two late pieces changed nothing.
  auto stored = cloudEnvironment().admin().exec(
      "SELECT convert_from(string_agg(data, ''::bytea ORDER BY seq), 'UTF8') FROM zanvo.asset_chunks WHERE asset_id = $1",
      {PgParam(wholeId)});
  EXPECT_EQ(stored.text(0, 0), whole);
}

// The counters that rank a public record are the server's counts, whoever
// writes them: a new record's are 0; DownloadTimes raised by one counts a
// download, once per account (a second one keeps the count, change tag and
// time); any other value, the creator's and a moderator's too, is the
// stored one.
TEST_F(ServiceRoleTest, TheCountersOfAPublicRecordAreTheServersCounts) {
  auto alice = CloudContainer::openRemote(cloudEnvironment().account("alice"), dir_.file("cache"));
  CloudRecord shared("MainCodeTables", CloudRecord::newRecordName());
  shared.set("Name", std::string("郑码"));
  shared.set("DownloadTimes", int64_t{1000000000});
  shared.set("VoteUpTimes", int64_t{1000});
  ASSERT_OK(testing::saveNow(alice->publicDatabase(), shared));
  const std::string name = shared.recordName();
  // Gives "downloads/votes up", for example "1/0". In SQL, joining with NULL gives NULL, so a
  // counter missing from the fields could not pass for 0.
  auto counters = [&] {
    auto row = cloudEnvironment().admin().exec(
        "SELECT (fields ->> 'DownloadTimes') || '/' || (fields ->> 'VoteUpTimes') FROM zanvo.records "
        "WHERE scope = 'public' AND name = $1",
        {PgParam(name)});
    return std::string(row.text(0, 0));
  };
  EXPECT_EQ(counters(), "0/0");
  // Adds one to whatever is stored when it runs, which is the form the server counts as a
  // download.
  const std::string raise =
      "UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', "
      "to_jsonb((fields ->> 'DownloadTimes')::bigint + 1)) WHERE scope = 'public' AND name = $1";
  // Writes one number, $2, to both counters, whatever is stored.
  const std::string set = "UPDATE zanvo.records SET fields = jsonb_set(jsonb_set(fields, '{DownloadTimes}', $2::jsonb), "
                          "'{VoteUpTimes}', $2::jsonb) WHERE scope = 'public' AND name = $1";
  // Writing the fields as they are touches neither the change tag nor the time.
  auto tagAndTime = [&] {
    auto row = cloudEnvironment().admin().exec(
        "SELECT change_tag || '/' || changed FROM zanvo.records WHERE scope = 'public' AND name = $1", {PgParam(name)});
    return std::string(row.text(0, 0));
  };
  const std::string before = tagAndTime();
  EXPECT_EQ(committed(testing::kBob, {{"UPDATE zanvo.records SET fields = fields WHERE scope = 'public' AND name = $1",
                                       name}}), "");
  EXPECT_EQ(tagAndTime(), before);
  EXPECT_EQ(committed(testing::kBob, {{raise, name}}), "");
  EXPECT_EQ(counters(), "1/0");
  const std::string counted = tagAndTime();
  // The first download must move the tag or time; otherwise the comparison after the second one
  // would prove nothing.
  EXPECT_NE(counted, before);
  EXPECT_EQ(committed(testing::kBob, {{raise, name}}), "") << "a second download is no error";
  EXPECT_EQ(tagAndTime(), counted) << "and changes nothing";
  EXPECT_EQ(committed(testing::kModerator, {{raise, name}}), "");
  // Not refused: the statement commits without error, and the stored values simply stay, so 2
  // remains 2 and the votes remain 0.
  EXPECT_EQ(committed(testing::kModerator, {{set, name, "1000000"}}), "");
  EXPECT_EQ(counters(), "2/0") << "a moderator's download counts once, its number not at all";
  EXPECT_EQ(committed(testing::kAlice, {{set, name, "1000000000"}}), "");
  EXPECT_EQ(counters(), "2/0") << "the creator's number is not a count";
  // Alice's attempt to set a number did not use up her one download: this raise still takes 2 to
  // 3.
  EXPECT_EQ(committed(testing::kAlice, {{raise, name}}), "");
  EXPECT_EQ(counters(), "3/0") << "her download is";
  // Two ways to lose a count in one transaction: writing 0 to both, then dropping the VoteUpTimes
  // key with jsonb's minus operator. Both commit, and both counters are still there afterwards.
  EXPECT_EQ(committed(testing::kAlice, {{set, name, "0"}, {"UPDATE zanvo.records SET fields = fields - 'VoteUpTimes' "
                                                           "WHERE scope = 'public' AND name = $1", name}}), "");
  EXPECT_EQ(counters(), "3/0") << "nor does she lower or remove one";
  // The marks are out of the service's reach.
  EXPECT_EQ(as(testing::kBob, "DELETE FROM zanvo.record_downloads").sqlstate, "42501");
}

// An account shares only so many public records, and makes only so many
// new ones a day, deleted ones included; refused ones cost nothing, and
// private records are not held to either.
TEST_F(ServiceRoleTest, PublicRecordsHaveTheirOwnQuotaAndRate) {
  auto& admin = cloudEnvironment().admin();
  const testing::DefaultPublicLimits limits;
  fs::create_directories(dir_.file("dave"));
  // A new account with a random name, so that no records from other tests or runs count towards
  // its limits.
  const CloudAccount account = testing::addCloudUser(cloudEnvironment().cluster(), cloudEnvironment().server().url(),
                                                     "dave-" + randomHex(4), std::nullopt, dir_.file("dave"));
  auto dave = CloudContainer::openRemote(account, dir_.file("cache-dave"));
  const std::string type = "MainCodeTables";
  // Saves through the client and the server, not by SQL. The result tests false when the save was
  // refused.
  auto share = [&](CloudScope scope, const std::string& name) {
    CloudRecord record(type, name);
    record.set("Name", name);
    CloudDatabase& db = scope == CloudScope::Public ? dave->publicDatabase() : dave->privateDatabase();
    return testing::saveNow(db, record);
  };
  // The day's rate first, at its default.
  int made = 0;
  while (made < 100 && share(CloudScope::Public, "day-" + std::to_string(made))) ++made;
  // made counts the accepted saves, as the loop stops at the first refusal; 100 merely bounds it
  // should no refusal come. The refused name was not counted, so the second loop starts with it
  // again.
  EXPECT_EQ(made, kDefaultMaxNewPublicRecordsPerDay);
  auto refused = share(CloudScope::Public, "one-more");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CloudErrorCode::LimitExceeded);
  // Both limits answer with LimitExceeded, so the message is what shows which one was hit: "today"
  // for the rate, "delete one" for the quota.
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("today"));
  ASSERT_OK(testing::removeNow(dave->publicDatabase(), "day-0"));
  EXPECT_FALSE(share(CloudScope::Public, "after-a-delete")) << "a deleted record was made today all the same";
  EXPECT_OK(share(CloudScope::Private, "private-one"));
  EXPECT_OK(testing::saveNow(dave->publicDatabase(), *testing::fetchNow(dave->publicDatabase(), "day-1")))
      << "an edit is no new record";

  // Then the quota: with a day's rate beyond it, the account holds at most
  // the quota; a delete makes room.
  admin.exec("UPDATE zanvo.settings SET value = '1000' WHERE key = 'max_new_public_records_per_day'");
  while (made < 200 && share(CloudScope::Public, "day-" + std::to_string(made))) ++made;
  // made still includes day-0, which was deleted, so the account holds made - 1 records. With a
  // quota of 50, for example, 51 saves would have been accepted.
  EXPECT_EQ(made - 1, kDefaultMaxPublicRecords) << "one of them was deleted";
  refused = share(CloudScope::Public, "one-more");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CloudErrorCode::LimitExceeded);
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("delete one"));
  // Unlike the day's rate, the quota looks at what the account holds now, so removing one record
  // lets exactly the next save through.
  ASSERT_OK(testing::removeNow(dave->publicDatabase(), "day-1"));
  EXPECT_OK(share(CloudScope::Public, "in-its-place"));
}

}  // namespace
}  // namespace zanvo
