#include "cloud/testing/cloud_environment.h"

namespace zanvo::testing {

namespace {

CloudEnvironment* const environment =
    static_cast<CloudEnvironment*>(::testing::AddGlobalTestEnvironment(new CloudEnvironment));

}  // namespace

CloudEnvironment& cloudEnvironment() { return *environment; }

void CloudEnvironment::SetUp() {
  // No cluster or no server is a failure of the whole program, never a skip.
  try {
    start();
  } catch (const std::exception& e) {
    FAIL() << "cannot set up PostgreSQL and zanvo-cloudd: " << e.what();
  }
}

void CloudEnvironment::start() {
  scratch_ = std::make_unique<ScratchDir>();
  // pg_stat_statements lets tests count what a statement read.
  cluster_ = std::make_unique<PostgresCluster>(std::vector<std::string>{"fsync=off", "shared_preload_libraries=pg_stat_statements"});
  initCloudDatabase(*cluster_, {"--max-asset-bytes", std::to_string(kTestMaxAssetBytes), "--max-public-records",
                                std::to_string(kTestMaxPublicRecords), "--max-public-records-per-day",
                                std::to_string(kTestMaxPublicRecords)});
  server_ = std::make_unique<CloudServerProcess>(*cluster_, scratch_->file("server.log"));
  users_ = {{"alice", kAlice}, {"bob", kBob}, {"moderator", kModerator}};
  for (const auto& [who, user] : users_)
    accounts_[who] = addCloudUser(*cluster_, server_->url(), who, user, scratch_->path().string());
  admin_ = std::make_unique<PgConnection>(cluster_->adminConninfo());
}

void CloudEnvironment::TearDown() {
  admin_.reset();
  if (server_) {
    EXPECT_EQ(server_->stop(), 0) << "zanvo-cloudd did not stop cleanly:\n" << server_->log();
  }
  server_.reset();
  cluster_.reset();
  scratch_.reset();
}

DefaultPublicLimits::DefaultPublicLimits() {
  cloudEnvironment().admin().exec(
      "UPDATE zanvo.settings SET value = CASE key WHEN 'max_public_records_per_account' THEN $1 ELSE $2 END::jsonb "
      "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')",
      {PgParam(std::to_string(kDefaultMaxPublicRecords)), PgParam(std::to_string(kDefaultMaxNewPublicRecordsPerDay))});
}

DefaultPublicLimits::~DefaultPublicLimits() {
  cloudEnvironment().admin().exec(
      "UPDATE zanvo.settings SET value = $1::jsonb "
      "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')",
      {PgParam(std::to_string(kTestMaxPublicRecords))});
}

CloudAccount CloudEnvironment::account(const std::string& who) const {
  CloudAccount account = accounts_.at(who);
  account.url = server_->url();
  return account;
}

}  // namespace zanvo::testing
