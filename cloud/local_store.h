// LocalStore: the embedded store's operations, synchronous, on a connection
// of its own. LocalCloudDatabase runs them on its threads.
//
// Files in the store's folder (made 0700):
//   cloud.db        SQLite in WAL mode: meta(key, value) with the schema
//                   version, the store's own user record name and its cursor
//                   key; records(scope, owner, zone, name, type, fields as
//                   JSON (record_codec.h), created, changed, change_tag);
//                   record_assets(record_id, asset_id)
//   assets/         the asset files (asset_folder.h)
//
// A save stages its asset files first, then in one write transaction places
// them, writes the record and its asset links; assets that no record links
// any more are removed in a second write transaction. A process killed at
// any point leaves every record whole, old or new; files that no record
// links are swept when the store is next set up.
//
// Thread-safety: one LocalStore per thread; any number of them, in any
// number of processes, on one folder.
#ifndef ZANVO_CLOUD_LOCAL_STORE_H_
#define ZANVO_CLOUD_LOCAL_STORE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/asset_folder.h"
#include "cloud/cloud_database.h"
#include "cloud/cloud_rules.h"

namespace zanvo {

class SqliteDb;

struct LocalStoreSetup {
  std::string folder;
  std::string ownUser;    // the store's own user record name
  std::string cursorKey;  // raw bytes
  CloudRules rules;
};

// Creates the folder and the database when missing, checks the database
// ("PRAGMA quick_check") and the schema and sweeps files that no record
// links. A database SQLite finds damaged answers StoreDamaged, and nothing
// is swept.
CloudResult<LocalStoreSetup> setUpLocalStore(const std::string& folder, const CloudRules& rules);

// Puts a damaged store aside so that a fresh one can be set up in its
// folder: cloud.db, its "-wal" and "-shm", and assets/ are renamed with the
// suffix ".damaged-<YYYYmmdd-HHMMSS>" (local time of `now`; "-2", "-3", ...
// when taken), each rename one step that never replaces a file. Answers the
// new name of cloud.db (a file name, no folder).
CloudResult<std::string> setAsideDamagedStore(const std::string& folder, std::chrono::system_clock::time_point now);

class LocalStore {
 public:
  using Progress = std::function<void(double)>;

  explicit LocalStore(const LocalStoreSetup& setup);
  ~LocalStore();

  CloudResult<CloudRecord> save(CloudScope scope, const std::string& caller, CloudRecord record, SavePolicy policy,
                                const Progress& progress);
  CloudResult<CloudRecord> fetch(CloudScope scope, const std::string& caller, const std::string& recordName,
                                 const Progress& progress);
  // Only `keys`, assets by id and size (their files are not checked).
  CloudResult<CloudRecord> fetchFields(CloudScope scope, const std::string& caller, const std::string& recordName,
                                       const std::vector<std::string>& keys);
  CloudResult<CloudQueryPage> query(CloudScope scope, const std::string& caller, const CloudQuery& query);
  CloudStatus remove(CloudScope scope, const std::string& caller, const std::string& recordName);

 private:
  struct Row;
  std::optional<Row> load(CloudScope scope, const std::string& caller, const std::string& recordName);
  void collectAssets(const std::set<std::string>& candidates);
  // The steps of a save. Copies the files of the `sent` keys' assets in,
  // the record naming them by id; nothing is placed yet.
  CloudStatus stageAssets(CloudRecord& record, const std::vector<std::string>& sent, const Progress& progress,
                          std::vector<AssetFolder::Staged>& staged);
  // Inside the save's transaction: checks that every asset named by id
  // only is one `caller` may read, and places the staged ones the record
  // names (`staged` is empty after).
  CloudStatus placeAssets(const std::string& caller, const std::set<std::string>& newIds,
                          const std::set<std::string>& oldIds, std::vector<AssetFolder::Staged>& staged);
  struct WrittenRow {
    int64_t id;
    int64_t created;
    int64_t changed;
  };
  // Writes the record's row over `stored` (or a new one) with `fields`.
  WrittenRow writeRow(CloudScope scope, const std::string& caller, const CloudRecord& record, const Row* stored,
                      const CloudFields& fields, const std::string& tag);
  // The row's asset links become `assetIds`.
  void linkAssets(int64_t recordId, const std::set<std::string>& assetIds);
  CloudResult<CloudRecord> fetchOnce(CloudScope scope, const std::string& caller, const std::string& recordName,
                                     const Progress& progress);

  const LocalStoreSetup& setup_;
  AssetFolder assets_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_LOCAL_STORE_H_
