// A database of an older schema version through `init`: its rows stay and
// serve as before, and what the new version adds is filled in from them.
#include <httplib.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// The tables as schema version 1 made them, before its functions, triggers
// and policies (which init replaces).
constexpr std::string_view kVersionOneTables = R"sql(
CREATE SCHEMA zanvo AUTHORIZATION zanvo_owner;
SET ROLE zanvo_owner;
CREATE TABLE zanvo.settings (key text PRIMARY KEY, value jsonb NOT NULL);
CREATE TABLE zanvo.accounts (
  user_id text PRIMARY KEY CHECK (user_id ~ '^_[0-9a-f]{32}$'),
  name text NOT NULL UNIQUE CHECK (length(name) BETWEEN 1 AND 255),
  token_hash text NOT NULL UNIQUE CHECK (token_hash ~ '^[0-9a-f]{64}$'),
  created bigint NOT NULL);
CREATE SEQUENCE zanvo.change_tags;
CREATE TABLE zanvo.records (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  scope text NOT NULL CHECK (scope IN ('private', 'public')),
  owner text NOT NULL CHECK (owner ~ '^_[0-9a-f]{32}$'),
  scope_owner text GENERATED ALWAYS AS (CASE WHEN scope = 'private' THEN owner ELSE '' END) STORED,
  zone text NOT NULL,
  name text NOT NULL,
  type text NOT NULL,
  fields jsonb NOT NULL CHECK (jsonb_typeof(fields) = 'object'),
  created bigint NOT NULL,
  changed bigint NOT NULL,
  change_tag text NOT NULL,
  UNIQUE (scope, scope_owner, zone, name));
CREATE INDEX records_by_type ON zanvo.records (scope, scope_owner, type);
ALTER TABLE zanvo.records ADD COLUMN fields_bytes integer GENERATED ALWAYS AS (octet_length(fields::text)) STORED;
CREATE TABLE zanvo.assets (
  id text PRIMARY KEY CHECK (id ~ '^[0-9a-f]{64}$'),
  size bigint NOT NULL CHECK (size >= 0),
  data bytea,
  CHECK (octet_length(data) = size));
ALTER TABLE zanvo.assets ALTER COLUMN data SET STORAGE EXTERNAL;
CREATE TABLE zanvo.asset_chunks (
  asset_id text NOT NULL REFERENCES zanvo.assets (id) ON DELETE CASCADE,
  seq integer NOT NULL CHECK (seq >= 0),
  data bytea NOT NULL CHECK (octet_length(data) BETWEEN 1 AND 1048576),
  PRIMARY KEY (asset_id, seq));
CREATE TABLE zanvo.asset_uploads (
  asset_id text NOT NULL REFERENCES zanvo.assets (id) ON DELETE CASCADE,
  uploader text NOT NULL,
  uploaded bigint NOT NULL,
  size bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (asset_id, uploader));
CREATE TABLE zanvo.record_assets (
  record_id bigint NOT NULL REFERENCES zanvo.records (id) ON DELETE CASCADE,
  asset_id text NOT NULL REFERENCES zanvo.assets (id),
  PRIMARY KEY (record_id, asset_id));
CREATE INDEX record_assets_by_asset ON zanvo.record_assets (asset_id);
CREATE TABLE zanvo.record_downloads (
  record_id bigint NOT NULL REFERENCES zanvo.records (id) ON DELETE CASCADE,
  account text NOT NULL,
  PRIMARY KEY (record_id, account));
CREATE TABLE zanvo.account_usage (user_id text PRIMARY KEY, asset_bytes bigint NOT NULL);
GRANT USAGE ON SCHEMA zanvo TO zanvo_service;
GRANT SELECT ON zanvo.settings TO zanvo_service;
RESET ROLE;
)sql";

// The old rows are written with plain SQL as the superuser. The same database is then shown to be
// refused, upgraded by the real init program, and checked twice: its counters by SQL and its
// contents over HTTP.
TEST(SchemaUpgradeTest, AVersionOneDatabaseKeepsItsRowsThroughInitAndServes) {
  auto& cluster = cloudEnvironment().cluster();
  testing::ScratchDir dir;
  const std::string database = "zanvo_v1_" + randomHex(4);
  // The random suffix keeps runs on one cluster apart. The name is joined into the text because
  // CREATE DATABASE takes no parameters.
  cloudEnvironment().admin().exec("CREATE DATABASE " + database);
  PgConnection old(cluster.conninfo("postgres", database));
  old.execScript(kVersionOneTables);

  // One account with a backup naming an asset of two pieces, two shared
  // tables (one with a long description), and an upload no record took.
  const std::string user = "_0123456789abcdef0123456789abcdef";
  const std::string token(64, 'e');
  // 1,048,576 + 4 = 1,048,580 bytes, the smallest kind of case that matters here: one full piece
  // and a short last one.
  const std::string bytes = std::string(1 << 20, 'x') + "tail";
  const std::string id = sha256Hex(bytes);
  const std::string pending = "waiting";
  const std::string description(3000, 'd');
  // Both values are jsonb, so the key needs its own double quotes inside the SQL string, while the
  // version is a bare number.
  old.exec("INSERT INTO zanvo.settings VALUES ('schema_version', '1'), ('cursor_key', '\"" + randomHex(32) + "\"')");
  old.exec("INSERT INTO zanvo.accounts VALUES ($1, 'old', $2, 0)", {PgParam(user), PgParam(sha256Hex(token))});
  // The two rows cover both ways of storing bytes. The long asset has NULL data, which the size
  // CHECK lets pass, and keeps its bytes in asset_chunks; the small one holds them inline.
  old.exec("INSERT INTO zanvo.assets (id, size, data) VALUES ($1, $2, NULL), ($3, $4, $5)",
           {PgParam(id), PgParam(std::to_string(bytes.size())), PgParam(sha256Hex(pending)),
            PgParam(std::to_string(pending.size())), PgParam::bytes(pending)});
  old.exec("INSERT INTO zanvo.asset_chunks VALUES ($1, 0, $2), ($1, 1, $3)",
           {PgParam(id), PgParam::bytes(std::string_view(bytes).substr(0, 1 << 20)), PgParam::bytes("tail")});
  const nlohmann::json backup = {{"Comment", "old"}, {"Config", {{"asset", id}, {"size", bytes.size()}}}};
  // The counts 7 and 9 differ so that a descending sort has one right answer, the reverse of the
  // order in which the rows are inserted.
  const nlohmann::json wubi = {{"Name", "五笔"}, {"DownloadTimes", 7}, {"Description", description}};
  const nlohmann::json zheng = {{"Name", "郑码"}, {"DownloadTimes", 9}};
  const std::string insert =
      "INSERT INTO zanvo.records (scope, owner, zone, name, type, fields, created, changed, change_tag) "
      "VALUES ($1, $2, '_defaultZone', $3, $4, $5::jsonb, 1, 2, nextval('zanvo.change_tags')::text)";
  old.exec(insert, {PgParam("private"), PgParam(user), PgParam("backup-1"), PgParam("Backups"), PgParam(backup.dump())});
  old.exec(insert, {PgParam("public"), PgParam(user), PgParam("wubi"), PgParam("MainCodeTables"), PgParam(wubi.dump())});
  old.exec(insert, {PgParam("public"), PgParam(user), PgParam("zheng"), PgParam("MainCodeTables"), PgParam(zheng.dump())});
  // The link is inserted by hand because these tables have no trigger yet that would derive it
  // from the record's Config field.
  old.exec("INSERT INTO zanvo.record_assets SELECT id, $1 FROM zanvo.records WHERE name = 'backup-1'", {PgParam(id)});
  // Uploads wait at most a day for a record, so this row carries the current time in milliseconds,
  // not a small constant as the records do.
  old.exec("INSERT INTO zanvo.asset_uploads VALUES ($1, $2, (extract(epoch FROM now()) * 1000)::bigint, $3)",
           {PgParam(sha256Hex(pending)), PgParam(user), PgParam(std::to_string(pending.size()))});
  // Only asset_bytes exists in this version of the table; init has to work out the other counters
  // from the records.
  old.exec("INSERT INTO zanvo.account_usage VALUES ($1, $2)", {PgParam(user), PgParam(std::to_string(bytes.size()))});

  const std::string serviceDatabase = cluster.conninfo("zanvo_service", database);
  try {
    // The constructor is expected to throw when the server does not come up, with the server's
    // advice in the exception's text.
    testing::CloudServerProcess refused(cluster, dir.file("refused.log"), {"--database", serviceDatabase});
    ADD_FAILURE() << "a server served a version 1 database";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("run zanvo-cloudd init"), std::string::npos) << e.what();
  }

  // init connects as postgres because it creates roles and alters what zanvo_owner owns; the
  // service role could do neither.
  auto init = testing::runProgram(
      {testing::cloudServerProgram(), "init", "--database", cluster.conninfo("postgres", database)});
  ASSERT_EQ(init.exitCode, 0) << init.output;
  // The counters are read over the superuser's connection, since the service role has no access to
  // account_usage.
  auto usage = old.exec(
      "SELECT asset_bytes, records, record_bytes, (SELECT count(*) FROM zanvo.records WHERE head IS NULL), "
      "public_records FROM zanvo.account_usage");
  ASSERT_EQ(usage.rows(), 1);
  // Only the asset that backup-1 names counts, 1,048,580 bytes; the 7 bytes of the waiting upload
  // belong to no record yet.
  EXPECT_EQ(usage.integer(0, 0), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(usage.integer(0, 1), 3);
  // Sizes round up per record, not over the sum: the long description makes about 3,057 bytes of
  // JSON text, so 3 KiB, and the two small records take 1 KiB each.
  EXPECT_EQ(usage.integer(0, 2), 1024 + 3072 + 1024) << "each record's fields in whole KiB";
  EXPECT_EQ(usage.integer(0, 3), 0) << "records without a head";
  EXPECT_EQ(usage.integer(0, 4), 2) << "the public records it shares";

  // Started only after init, because the store loads its settings once, when it is constructed.
  testing::CloudServerProcess server(cluster, dir.file("upgraded.log"), {"--database", serviceDatabase});
  httplib::Client http("127.0.0.1", server.port());
  http.set_bearer_token_auth(token);
  auto fetched = http.Post("/v1/private/fetch", R"({"recordName": "backup-1"})", "application/json");
  ASSERT_TRUE(fetched);
  ASSERT_EQ(fetched->status, 200) << fetched->body;
  // Parsed values are compared, not text: jsonb does not keep the order of keys.
  EXPECT_EQ(nlohmann::json::parse(fetched->body)["record"]["fields"], backup);
  // The store finds the asset only if field Config of this record names this id. Piece 0 must then
  // hold 1,048,576 bytes and piece 1 the remaining 4, or assetPiece reports the asset as gone.
  auto downloaded = http.Get("/v1/private/assets/" + id + "?recordName=backup-1&key=Config");
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 200);
  // A plain comparison keeps a failure from printing a megabyte of text.
  EXPECT_TRUE(downloaded->body == bytes) << "the asset's bytes";

  // The sort key is left out of desiredKeys on purpose: rows are ordered by DownloadTimes though
  // the answer does not carry it. Short texts are not asked for, so the description must come back
  // with all 3000 characters.
  const nlohmann::json listing = {{"recordType", "MainCodeTables"},
                                  {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                                  {"desiredKeys", {"Name", "Description"}}};
  auto listed = http.Post("/v1/public/query", listing.dump(), "application/json");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, 200) << listed->body;
  auto records = nlohmann::json::parse(listed->body)["records"];
  ASSERT_EQ(records.size(), 2u);
  // The record with 9 downloads comes first, and the Description it lacks is absent, not null.
  EXPECT_EQ(records[0]["fields"], (nlohmann::json{{"Name", "郑码"}}));
  EXPECT_EQ(records[1]["fields"], (nlohmann::json{{"Name", "五笔"}, {"Description", description}}));

  // The upload waiting from before is spent by the save that names it.
  nlohmann::json save = {{"policy", "allKeys"},
                         {"record", {{"recordType", "Backups"}, {"recordName", "backup-2"},
                                     {"fields", {{"Config", {{"asset", sha256Hex(pending)}, {"size", pending.size()}}}}}}}};
  auto saved = http.Post("/v1/private/save", save.dump(), "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
  auto after = old.exec("SELECT records, asset_bytes, (SELECT count(*) FROM zanvo.asset_uploads) FROM zanvo.account_usage");
  EXPECT_EQ(after.integer(0, 0), 4);
  // The newly named asset is now charged to the account: 1,048,580 + 7 = 1,048,587 bytes.
  EXPECT_EQ(after.integer(0, 1), static_cast<int64_t>(bytes.size() + pending.size()));
  // The upload row is gone: it proved once that the caller holds the bytes, and the save used it
  // up.
  EXPECT_EQ(after.integer(0, 2), 0);
  server.stop();
}

}  // namespace
}  // namespace zanvo
