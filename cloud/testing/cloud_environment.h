// The shared world of the cloud contract tests: one PostgreSQL cluster and
// one zanvo-cloudd for the whole test program, with three accounts on it
// (alice, bob and a moderator), set up before the first test and torn down
// after the last. The server's asset cap is kTestMaxAssetBytes so that
// tests can go over it cheaply; its accounts, which make many public
// records over a run, may hold and make kTestMaxPublicRecords of them.
#ifndef ZANVO_CLOUD_TESTING_CLOUD_ENVIRONMENT_H_
#define ZANVO_CLOUD_TESTING_CLOUD_ENVIRONMENT_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cloud/account_file.h"
#include "cloud/cloud_rules.h"
#include "cloud/server/pg_connection.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace zanvo::testing {

inline constexpr int64_t kTestMaxAssetBytes = 8 << 20;
inline constexpr int64_t kTestMaxPublicRecords = 1000000;

// The user record names of the three accounts, the same on every back end.
inline const std::string kAlice = "_a11ce000000000000000000000000001";
inline const std::string kBob = "_b0b00000000000000000000000000002";
inline const std::string kModerator = kDefaultModeratorIds[0];

class CloudEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  PostgresCluster& cluster() { return *cluster_; }
  CloudServerProcess& server() { return *server_; }
  // "alice", "bob" or "moderator"; the URL follows the server's port.
  CloudAccount account(const std::string& who) const;
  const std::string& userRecordName(const std::string& who) const { return users_.at(who); }
  // A connection as the cluster's superuser, for looking behind the server.
  PgConnection& admin() { return *admin_; }
  const std::string& folder() const { return scratch_->path().native(); }

 private:
  void start();

  std::unique_ptr<ScratchDir> scratch_;
  std::unique_ptr<PostgresCluster> cluster_;
  std::unique_ptr<CloudServerProcess> server_;
  std::unique_ptr<PgConnection> admin_;
  std::map<std::string, CloudAccount> accounts_;
  std::map<std::string, std::string> users_;
};

CloudEnvironment& cloudEnvironment();

// While it lives, the server's public records quota and daily rate are the
// defaults (the database's triggers read them as they count).
class DefaultPublicLimits {
 public:
  DefaultPublicLimits();
  ~DefaultPublicLimits();
  DefaultPublicLimits(const DefaultPublicLimits&) = delete;
  DefaultPublicLimits& operator=(const DefaultPublicLimits&) = delete;
};

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_CLOUD_ENVIRONMENT_H_
