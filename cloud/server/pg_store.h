// PgCloudStore: what zanvo-cloudd does for one authenticated caller, over
// the schema of pg_schema.h. Each operation is one transaction that names
// the caller (app.uid) so that the database's row-level security holds
// whatever this code gets wrong; the rules of cloud_rules.h are applied here
// first so that callers get precise answers.
//
// Thread-safety: any thread; connections come from the pool.
#ifndef ZANVO_CLOUD_SERVER_PG_STORE_H_
#define ZANVO_CLOUD_SERVER_PG_STORE_H_

#include <memory>
#include <optional>
#include <string>

#include "cloud/cloud_database.h"
#include "cloud/cloud_protocol.h"
#include "cloud/cloud_rules.h"
#include "cloud/server/pg_connection.h"
#include "cloud/server/pg_schema.h"

namespace zanvo {

class PgCloudStore {
 public:
  // Loads the settings through one of the pool's connections.
  explicit PgCloudStore(PgPool& pool);

  const CloudRules& rules() const { return settings_.rules; }

  // The user record name of the account whose token has this SHA-256.
  CloudResult<std::string> authenticate(const std::string& tokenHash);

  CloudResult<SavedFields> save(CloudScope scope, const std::string& caller, const SaveInput& input);
  CloudResult<CloudRecord> fetch(CloudScope scope, const std::string& caller, const std::string& recordName);
  CloudResult<CloudQueryPage> query(CloudScope scope, const std::string& caller, const CloudQuery& query);
  CloudStatus remove(CloudScope scope, const std::string& caller, const std::string& recordName);

  // Stores the bytes of asset `id` (their SHA-256, checked) for `caller`.
  CloudStatus putAsset(const std::string& caller, const std::string& id, std::string_view bytes);
  // The bytes of asset `id` as the field `key` of a record the caller can
  // read names it.
  CloudResult<std::shared_ptr<PgResult>> getAsset(CloudScope scope, const std::string& caller,
                                                  const std::string& recordName, const std::string& key,
                                                  const std::string& id);

  // Expires uploads older than `graceMillis` and removes unlinked assets.
  CloudResult<int64_t> collectAssets(int64_t graceMillis);

 private:
  struct Row;
  std::optional<Row> load(PgConnection& connection, CloudScope scope, const std::string& caller,
                          const std::string& recordName, bool forUpdate);

  PgPool& pool_;
  PgSettings settings_;
};

// The error a failed statement stands for.
CloudError pgToCloudError(const PgError& error);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_PG_STORE_H_
