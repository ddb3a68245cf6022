// PgCloudStore: what zanvo-cloudd does for one authenticated caller, over
// the schema of pg_schema.h. Each operation is one transaction that names
// the caller (app.uid) so that the database's row-level security holds
// whatever this code gets wrong; the rules of cloud_rules.h are applied here
// first so that callers get precise answers.
//
// Thread-safety: any thread; connections come from the pool.
#ifndef ZANVO_CLOUD_SERVER_PG_STORE_H_
#define ZANVO_CLOUD_SERVER_PG_STORE_H_

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/cloud_database.h"
#include "cloud/cloud_protocol.h"
#include "cloud/cloud_rules.h"
#include "cloud/server/pg_connection.h"
#include "cloud/server/pg_schema.h"

namespace zanvo {

// What the server's connections set when they connect: no statement runs
// longer than `statementSeconds` (the client gets 503), and no transaction
// idles open.
inline constexpr int kDefaultStatementSeconds = 5;
std::string storeSessionSetup(int statementSeconds);

inline constexpr const char* kStoreBusy = "the server is busy; try again";

class PgCloudStore {
 public:
  // Loads the settings, and the untagged tokens' hash prefixes, through
  // one of the pool's connections.
  explicit PgCloudStore(PgPool& pool);

  const CloudRules& rules() const { return settings_.rules; }
  // What the server tells issued tokens from guesses by (token_tags.h), as
  // they were when the store was made.
  const std::string& tokenKey() const { return settings_.tokenKey; }
  const std::vector<std::string>& untaggedTokenPrefixes() const { return untaggedTokenPrefixes_; }

  // The user record name of the account whose token has this SHA-256, on
  // one of the pool's lookup connections (it waits while all are lent).
  CloudResult<std::string> authenticate(const std::string& tokenHash);
  // How many lookups may run at once without waiting for a connection.
  int lookupConnections() const { return std::max(1, pool_.lookupConnections()); }

  CloudResult<SavedFields> save(CloudScope scope, const std::string& caller, const SaveInput& input);
  // `room`, when given, is asked for the bytes of the rows the database
  // sent before they are decoded; when it says no, the fetch or listing
  // gets ServiceUnavailable (kStoreBusy).
  CloudResult<CloudRecord> fetch(CloudScope scope, const std::string& caller, const std::string& recordName,
                                 const std::function<bool(int64_t)>& room = {});
  CloudResult<CloudQueryPage> query(CloudScope scope, const std::string& caller, const CloudQuery& query,
                                    const std::function<bool(int64_t)>& room = {});
  CloudStatus remove(CloudScope scope, const std::string& caller, const std::string& recordName);

  // Stores the bytes of asset `id` (their SHA-256, checked), read from the
  // file `path` a chunk at a time, for `caller`. The size of the stored
  // bytes, or the error.
  CloudResult<int64_t> putAsset(const std::string& caller, const std::string& id, const std::string& path);

  // An asset as the field `key` of a record the caller can read names it;
  // its bytes come in pieces of kAssetChunkBytes through assetPiece().
  struct AssetSource {
    CloudScope scope = CloudScope::Private;
    std::string caller;
    std::string id;
    int64_t size = 0;
    bool inlineBytes = false;  // kept whole in one row, from before chunks
    int pieces() const { return static_cast<int>((size + kAssetChunkBytes - 1) / kAssetChunkBytes); }
  };
  CloudResult<AssetSource> openAsset(CloudScope scope, const std::string& caller, const std::string& recordName,
                                     const std::string& key, const std::string& id);
  // Piece `index` of the asset (first value of the result), in a
  // transaction of its own: NotFound when the caller may no longer read it.
  CloudResult<std::shared_ptr<PgResult>> assetPiece(const AssetSource& source, int index);

  // Expires uploads older than `graceMillis` and removes unlinked assets.
  CloudResult<int64_t> collectAssets(int64_t graceMillis);

 private:
  struct Row;
  // With `room` (see fetch): nothing, and `roomRefused` set, when it says no.
  std::optional<Row> load(PgConnection& connection, CloudScope scope, const std::string& caller,
                          const std::string& recordName, bool forUpdate,
                          const std::function<bool(int64_t)>& room = {}, bool* roomRefused = nullptr);

  PgPool& pool_;
  PgSettings settings_;
  std::vector<std::string> untaggedTokenPrefixes_;
};

// The error a failed statement stands for.
CloudError pgToCloudError(const PgError& error);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_PG_STORE_H_
