#include "cloud/local_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "cloud/cloud_protocol.h"
#include "cloud/crypto.h"
#include "cloud/query_cursor.h"
#include "cloud/record_codec.h"
#include "cloud/sqlite_db.h"

namespace zanvo {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS records(
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL CHECK (scope IN ('private', 'public')),
  owner TEXT NOT NULL,
  scope_owner TEXT NOT NULL,
  zone TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  fields TEXT NOT NULL CHECK (json_valid(fields)),
  created INTEGER NOT NULL,
  changed INTEGER NOT NULL,
  change_tag TEXT NOT NULL,
  UNIQUE (scope, scope_owner, zone, name));
CREATE INDEX IF NOT EXISTS records_by_type ON records(scope, scope_owner, type);
CREATE TABLE IF NOT EXISTS record_assets(
  record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  asset_id TEXT NOT NULL,
  PRIMARY KEY (record_id, asset_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS record_assets_by_asset ON record_assets(asset_id);
)sql";

constexpr std::string_view kRowColumns = "id, owner, type, fields, change_tag, created, changed";

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void configure(SqliteDb& db) {
  db.exec("PRAGMA busy_timeout = 60000");
  db.exec("PRAGMA journal_mode = WAL");
  // Every acknowledged save survives a power loss, not only a crash.
  db.exec("PRAGMA synchronous = FULL");
  db.exec("PRAGMA foreign_keys = ON");
}

std::string scopeOwner(CloudScope scope, const std::string& caller) {
  return scope == CloudScope::Private ? caller : std::string();
}

bool isDamage(const SqliteError& e) {
  return (e.code() & 0xff) == SQLITE_CORRUPT || (e.code() & 0xff) == SQLITE_NOTADB;
}

CloudError storeError(const SqliteError& e) {
  if ((e.code() & 0xff) == SQLITE_BUSY || (e.code() & 0xff) == SQLITE_LOCKED)
    return CloudError(CloudErrorCode::ServiceUnavailable, std::string("the store is busy: ") + e.what());
  if (isDamage(e)) return CloudError(CloudErrorCode::StoreDamaged, std::string("the store is damaged: ") + e.what());
  if (e.diskFull()) return CloudError(CloudErrorCode::DiskFull, std::string("store: ") + e.what());
  return CloudError(CloudErrorCode::Internal, std::string("store: ") + e.what());
}

std::optional<std::string> meta(SqliteDb& db, std::string_view key) {
  SqliteStatement select(db, "SELECT value FROM meta WHERE key = ?");
  select.bind(1, key);
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

void setMeta(SqliteDb& db, std::string_view key, std::string_view value) {
  SqliteStatement insert(db, "INSERT INTO meta(key, value) VALUES (?, ?)");
  insert.bind(1, key).bind(2, value);
  insert.step();
}

// A seam for the kill tests: a process whose ZANVO_CLOUD_KILL_POINT names
// this point dies here at once, as if killed from outside.
void killPoint(const char* point) {
  const char* wanted = std::getenv("ZANVO_CLOUD_KILL_POINT");
  if (wanted && std::strcmp(wanted, point) == 0) ::raise(SIGKILL);
}

// Removes the staged files that did not get placed.
struct StagedFiles {
  std::vector<AssetFolder::Staged> files;
  ~StagedFiles() {
    for (const auto& file : files) AssetFolder::discard(file);
  }
};

}  // namespace

struct LocalStore::Row {
  int64_t id = 0;
  StoredRecord record;
};

CloudResult<LocalStoreSetup> setUpLocalStore(const std::string& folder, const CloudRules& rules) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return CloudError(writeErrorCode(ec.value(), CloudErrorCode::Internal), "cannot create " + folder + ": " + ec.message());
  ::chmod(folder.c_str(), 0700);  // private backups: the user's alone
  LocalStoreSetup setup;
  setup.folder = folder;
  setup.rules = rules;
  const std::string file = folder + "/cloud.db";
  struct stat before {};
  const bool existed = ::stat(file.c_str(), &before) == 0;
  // A store made here that never got its schema is not left behind: the
  // next open would find an empty file (a full disk leaves one of 0 bytes).
  const auto forgetNew = [&] {
    if (existed) return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((file + suffix).c_str());
  };
  try {
    SqliteDb db(file);
    configure(db);
    {
      SqliteStatement check(db, "PRAGMA quick_check");
      const std::string verdict = check.step() ? check.text(0) : std::string("no answer");
      if (verdict != "ok") return CloudError(CloudErrorCode::StoreDamaged, "the store is damaged: " + verdict);
    }
    SqliteWriteTransaction transaction(db);
    db.exec(kSchema);
    auto version = meta(db, "schema");
    if (!version) {
      setMeta(db, "schema", std::to_string(kSchemaVersion));
    } else if (*version != std::to_string(kSchemaVersion)) {
      return CloudError(CloudErrorCode::Internal, folder + "/cloud.db has schema " + *version +
                                                      ", which this program does not know");
    }
    auto user = meta(db, "user");
    if (!user) {
      user = "_" + randomHex(16);
      setMeta(db, "user", *user);
    }
    auto key = meta(db, "cursor_key");
    if (!key) {
      key = randomHex(32);
      setMeta(db, "cursor_key", *key);
    }
    setup.ownUser = *user;
    setup.cursorKey = *key;

    // Files that a killed process placed but never linked.
    AssetFolder assets(folder + "/assets", true);
    std::set<std::string> linked;
    SqliteStatement links(db, "SELECT DISTINCT asset_id FROM record_assets");
    while (links.step()) linked.insert(links.text(0));
    for (const std::string& id : assets.ids())
      if (!linked.contains(id)) assets.remove(id);
    assets.sweepStaging();
    transaction.commit();
  } catch (const SqliteError& e) {
    if (isDamage(e)) return CloudError(CloudErrorCode::StoreDamaged, std::string("the store is damaged: ") + e.what());
    forgetNew();
    return CloudError(e.diskFull() ? CloudErrorCode::DiskFull : CloudErrorCode::Internal,
                      std::string("cannot open the store in ") + folder + ": " + e.what());
  }
  return setup;
}

CloudResult<std::string> setAsideDamagedStore(const std::string& folder, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // One step each, never over an existing name.
  auto move = [](const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
  };
  const std::string base = folder + "/cloud.db";
  std::string kept;
  for (int n = 1; kept.empty(); ++n) {
    std::string name = std::string("cloud.db.damaged-") + stamp + (n == 1 ? "" : "-" + std::to_string(n));
    const int error = move(base, folder + "/" + name);
    if (error == 0) {
      kept = std::move(name);
    } else if (error != EEXIST || n >= 100) {
      return CloudError(CloudErrorCode::Internal, "cannot rename cloud.db: " + std::string(std::strerror(error)));
    }
  }
  // The log belongs to the damaged file; the assets are what its records
  // linked, and a fresh store would sweep them.
  for (const char* part : {"-wal", "-shm"}) {
    // A log left beside a fresh cloud.db would be replayed into it.
    const int error = move(base + part, folder + "/" + kept + part);
    if (error != 0 && error != ENOENT) ::unlink((base + part).c_str());
  }
  const std::string suffix = kept.substr(std::strlen("cloud.db"));  // ".damaged-..."
  const int error = move(folder + "/assets", folder + "/assets" + suffix);
  if (error != 0 && error != ENOENT)
    return CloudError(CloudErrorCode::Internal, "cannot rename assets: " + std::string(std::strerror(error)));
  return kept;
}

LocalStore::LocalStore(const LocalStoreSetup& setup)
    : setup_(setup), assets_(setup.folder + "/assets", true), db_(std::make_unique<SqliteDb>(setup.folder + "/cloud.db")) {
  configure(*db_);
}

LocalStore::~LocalStore() = default;

std::optional<LocalStore::Row> LocalStore::load(CloudScope scope, const std::string& caller,
                                                const std::string& recordName) {
  SqliteStatement select(*db_, "SELECT " + std::string(kRowColumns) +
                                   " FROM records WHERE scope = ? AND scope_owner = ? AND zone = ? AND name = ?");
  select.bind(1, scopeName(scope)).bind(2, scopeOwner(scope, caller)).bind(3, kDefaultZone).bind(4, recordName);
  if (!select.step()) return std::nullopt;
  Row row;
  row.id = select.integer(0);
  row.record.owner = select.text(1);
  row.record.recordType = select.text(2);
  auto json = parseJson(select.text(3));
  auto fields = json ? fieldsFromJson(*json) : CloudResult<CloudFields>(json.error());
  if (!fields) throw SqliteError(SQLITE_CORRUPT, "record " + recordName + " is damaged: " + fields.error().message);
  row.record.fields = std::move(*fields);
  row.record.changeTag = select.text(4);
  row.record.created = select.integer(5);
  row.record.changed = select.integer(6);
  return row;
}

void LocalStore::collectAssets(const std::set<std::string>& candidates) {
  if (candidates.empty()) return;
  // Under the write lock, so that no save links one of them meanwhile.
  SqliteWriteTransaction transaction(*db_);
  SqliteStatement linked(*db_, "SELECT 1 FROM record_assets WHERE asset_id = ? LIMIT 1");
  for (const std::string& id : candidates) {
    linked.reset();
    linked.bind(1, id);
    if (!linked.step()) assets_.remove(id);
  }
  transaction.commit();
}

namespace {

CloudStatus checkSavedRecord(const CloudRecord& record) {
  if (auto status = checkRecordType(record.recordType()); !status) return status.error();
  if (auto status = checkRecordName(record.recordName()); !status) return status.error();
  if (auto status = checkNotShortened(record); !status) return status.error();
  if (auto status = checkZone(record.zone()); !status) return status.error();
  return {};
}

// The keys this save writes.
std::vector<std::string> sentKeys(const CloudRecord& record, SavePolicy policy) {
  std::vector<std::string> sent;
  for (const auto& [key, value] : record.fields())
    if (policy == SavePolicy::AllKeys || record.changedKeys().contains(key)) sent.push_back(key);
  return sent;
}

SaveInput saveInputOf(const CloudRecord& record, SavePolicy policy, const std::vector<std::string>& sent) {
  SaveInput input;
  input.recordType = record.recordType();
  input.recordName = record.recordName();
  input.changeTag = record.changeTag();
  input.policy = policy;
  input.changedKeys = record.changedKeys();
  for (const std::string& key : sent) input.fields.emplace(key, *record.get(key));
  return input;
}

// The record as saved: its system fields those of the stored row.
void markSaved(CloudRecord& record, const std::string& caller, const StoredRecord* before, const std::string& tag,
               int64_t created, int64_t changed) {
  const bool own = !before || before->owner == caller;
  record.setSystemFields(tag, created, changed, own ? std::string(kDefaultOwner) : before->owner);
  record.clearChangedKeys();
}

}  // namespace

CloudResult<CloudRecord> LocalStore::save(CloudScope scope, const std::string& caller, CloudRecord record,
                                          SavePolicy policy, const Progress& progress) {
  if (auto status = checkSavedRecord(record); !status) return status.error();
  const std::vector<std::string> sent = sentKeys(record, policy);
  StagedFiles staged;
  if (auto status = stageAssets(record, sent, progress, staged.files); !status) return status.error();

  killPoint("staged");

  const SaveInput input = saveInputOf(record, policy, sent);
  std::set<std::string> orphans;
  try {
    SqliteWriteTransaction transaction(*db_);
    auto stored = load(scope, caller, record.recordName());
    auto planned = planSave(setup_.rules, scope, caller, stored ? &stored->record : nullptr, input);
    if (!planned) {
      CloudError error = planned.error();
      if (error.code == CloudErrorCode::ServerRecordChanged)
        error.serverRecord = std::make_shared<CloudRecord>(recordForCaller(record.recordName(), stored->record, caller));
      return error;
    }
    if (stored && changesNothing(stored->record, *planned)) {
      markSaved(record, caller, &stored->record, stored->record.changeTag, stored->record.created,
                stored->record.changed);
      if (progress) progress(1.0);
      return record;
    }
    const std::set<std::string> newIds = assetIds(*planned);
    const std::set<std::string> oldIds = stored ? assetIds(stored->record.fields) : std::set<std::string>{};
    if (auto status = placeAssets(caller, newIds, oldIds, staged.files); !status) return status.error();
    const std::string tag = randomHex(8);
    const WrittenRow written = writeRow(scope, caller, record, stored ? &*stored : nullptr, *planned, tag);
    linkAssets(written.id, newIds);
    killPoint("written");
    transaction.commit();
    killPoint("committed");
    for (const std::string& old : oldIds)
      if (!newIds.contains(old)) orphans.insert(old);
    markSaved(record, caller, stored ? &stored->record : nullptr, tag, written.created, written.changed);
  } catch (const SqliteError& e) {
    return storeError(e);
  }
  try {
    collectAssets(orphans);
  } catch (const SqliteError&) {
    // Left for the sweep at the next set-up; the save itself stands.
  }
  if (progress) progress(1.0);
  return record;
}

CloudStatus LocalStore::stageAssets(CloudRecord& record, const std::vector<std::string>& sent,
                                    const Progress& progress, std::vector<AssetFolder::Staged>& staged) {
  // The files among the keys to copy in.
  std::vector<std::string> toStage;
  int64_t totalBytes = 0;
  for (const std::string& key : sent) {
    const CloudAsset* asset = record.getAsset(key);
    if (!asset) continue;
    if (!asset->path.empty() && !(isAssetId(asset->id) && asset->path == assets_.pathOf(asset->id))) {
      struct stat info {};
      if (::stat(asset->path.c_str(), &info) == 0) totalBytes += info.st_size;
      toStage.push_back(key);
    } else if (!isAssetId(asset->id)) {
      return CloudError(CloudErrorCode::InvalidArguments, "field " + key + ": an asset needs a file");
    }
  }
  int64_t doneBytes = 0;
  for (const std::string& key : toStage) {
    CloudAsset asset = *record.getAsset(key);
    const int64_t before = doneBytes;
    auto result = assets_.stage(asset.path, setup_.rules.maxAssetBytes, [&](int64_t bytes) {
      doneBytes = before + bytes;
      if (progress && totalBytes > 0) progress(std::min(0.99, double(doneBytes) / double(totalBytes)));
    });
    if (!result) return result.error();
    asset.id = result->id;
    asset.size = result->size;
    record.setStoredField(key, asset);
    staged.push_back(*result);
  }
  return {};
}

CloudStatus LocalStore::placeAssets(const std::string& caller, const std::set<std::string>& newIds,
                                    const std::set<std::string>& oldIds, std::vector<AssetFolder::Staged>& staged) {
  std::set<std::string> stagedIds;
  for (const auto& file : staged) stagedIds.insert(file.id);
  // An asset named by id only must be one the caller can already read.
  SqliteStatement readable(*db_,
                           "SELECT 1 FROM record_assets ra JOIN records r ON r.id = ra.record_id "
                           "WHERE ra.asset_id = ? AND (r.scope = 'public' OR r.owner = ?) LIMIT 1");
  for (const std::string& id : newIds) {
    if (oldIds.contains(id) || stagedIds.contains(id)) continue;
    readable.reset();
    readable.bind(1, id).bind(2, caller);
    if (!readable.step() || !assets_.exists(id))
      return CloudError(CloudErrorCode::AssetUnavailable, "asset " + id + " is not in the store");
  }
  for (const auto& file : staged) {
    if (!newIds.contains(file.id)) continue;
    if (auto status = assets_.commit(file); !status) return status.error();
  }
  staged.clear();  // placed, or removed by commit
  return {};
}

LocalStore::WrittenRow LocalStore::writeRow(CloudScope scope, const std::string& caller, const CloudRecord& record,
                                            const Row* stored, const CloudFields& fields, const std::string& tag) {
  const int64_t now = nowMillis();
  const std::string fieldsText = fieldsToJson(fields).dump();
  WrittenRow written{0, now, now};
  if (stored) {
    written.id = stored->id;
    written.created = stored->record.created;
    written.changed = std::max(now, stored->record.changed);
    SqliteStatement update(*db_, "UPDATE records SET fields = ?, changed = ?, change_tag = ? WHERE id = ?");
    update.bind(1, fieldsText).bind(2, written.changed).bind(3, tag).bind(4, written.id);
    update.step();
  } else {
    SqliteStatement insert(*db_,
                           "INSERT INTO records(scope, owner, scope_owner, zone, name, type, fields, created, "
                           "changed, change_tag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, scopeName(scope)).bind(2, caller).bind(3, scopeOwner(scope, caller)).bind(4, kDefaultZone);
    insert.bind(5, record.recordName()).bind(6, record.recordType()).bind(7, fieldsText);
    insert.bind(8, written.created).bind(9, written.changed).bind(10, tag);
    insert.step();
    written.id = sqlite3_last_insert_rowid(db_->handle());
  }
  return written;
}

void LocalStore::linkAssets(int64_t recordId, const std::set<std::string>& assetIds) {
  SqliteStatement unlink(*db_, "DELETE FROM record_assets WHERE record_id = ?");
  unlink.bind(1, recordId);
  unlink.step();
  SqliteStatement link(*db_, "INSERT INTO record_assets(record_id, asset_id) VALUES (?, ?)");
  for (const std::string& assetId : assetIds) {
    link.reset();
    link.bind(1, recordId).bind(2, assetId);
    link.step();
  }
}

CloudResult<CloudRecord> LocalStore::fetchOnce(CloudScope scope, const std::string& caller,
                                               const std::string& recordName, const Progress& progress) {
  auto row = load(scope, caller, recordName);
  if (!row || !mayRead(scope, caller, row->record.owner))
    return CloudError(CloudErrorCode::NotFound, "no record named " + recordName);
  CloudRecord record = recordForCaller(recordName, row->record, caller);
  int64_t totalBytes = 0;
  for (const auto& [key, value] : record.fields())
    if (const auto* asset = std::get_if<CloudAsset>(&value)) totalBytes += asset->size;
  int64_t doneBytes = 0;
  for (const auto& [key, value] : row->record.fields) {
    const auto* asset = std::get_if<CloudAsset>(&value);
    if (!asset) continue;
    const int64_t before = doneBytes;
    auto status = assets_.verify(asset->id, asset->size, [&](int64_t bytes) {
      doneBytes = before + bytes;
      if (progress && totalBytes > 0) progress(std::min(0.99, double(doneBytes) / double(totalBytes)));
    });
    if (!status) return status.error();
    record.setStoredField(key, CloudAsset{assets_.pathOf(asset->id), asset->id, asset->size});
  }
  return record;
}

CloudResult<CloudRecord> LocalStore::fetch(CloudScope scope, const std::string& caller, const std::string& recordName,
                                           const Progress& progress) {
  if (auto status = checkRecordName(recordName); !status) return status.error();
  try {
    auto record = fetchOnce(scope, caller, recordName, progress);
    // A save or delete may have removed an asset between the read and the
    // check: read the record again once.
    if (!record && record.error().code == CloudErrorCode::AssetUnavailable)
      record = fetchOnce(scope, caller, recordName, progress);
    if (record && progress) progress(1.0);
    return record;
  } catch (const SqliteError& e) {
    return storeError(e);
  }
}

CloudResult<CloudRecord> LocalStore::fetchFields(CloudScope scope, const std::string& caller,
                                                 const std::string& recordName, const std::vector<std::string>& keys) {
  if (auto status = checkRecordName(recordName); !status) return status.error();
  for (const std::string& key : keys)
    if (auto status = checkFieldKey(key); !status) return status.error();
  try {
    auto row = load(scope, caller, recordName);
    if (!row || !mayRead(scope, caller, row->record.owner))
      return CloudError(CloudErrorCode::NotFound, "no record named " + recordName);
    return recordForCaller(recordName, row->record, caller, keys);
  } catch (const SqliteError& e) {
    return storeError(e);
  }
}

CloudResult<CloudQueryPage> LocalStore::query(CloudScope scope, const std::string& caller, const CloudQuery& query) {
  if (auto status = checkRecordType(query.recordType); !status) return status.error();
  if (query.limit < 1 || query.limit > kMaxQueryLimit)
    return CloudError(CloudErrorCode::InvalidArguments, "limit must be from 1 to " + std::to_string(kMaxQueryLimit));
  if (query.sortKey && !isSystemSortKey(*query.sortKey))
    if (auto status = checkFieldKey(*query.sortKey); !status) return status.error();
  if (query.desiredKeys)
    for (const std::string& key : *query.desiredKeys)
      if (auto status = checkFieldKey(key); !status) return status.error();
  std::optional<QueryCursor> after;
  if (query.cursor) {
    auto opened = openCursor(*query.cursor, setup_.cursorKey, query);
    if (!opened) return opened.error();
    after = std::move(*opened);
  }

  // The sort position of each row: rank, integer, text (see CloudQuery).
  std::string rank = "0", integer = "0", text = "''";
  if (query.sortKey && isSystemSortKey(*query.sortKey)) {
    rank = "1";
    integer = *query.sortKey == kSortByCreated ? "created" : "changed";
  } else if (query.sortKey) {
    rank = "CASE json_type(fields, :path) WHEN 'integer' THEN 1 WHEN 'text' THEN 2 WHEN 'object' THEN 3 ELSE 0 END";
    integer = "CASE json_type(fields, :path) WHEN 'integer' THEN json_extract(fields, :path) ELSE 0 END";
    text = "CASE json_type(fields, :path) WHEN 'text' THEN substr(json_extract(fields, :path), 1, " +
           std::to_string(kSortTextCharacters) + ") "
           "WHEN 'object' THEN json_extract(fields, :asset) ELSE '' END";
  }
  const bool ascending = !query.sortKey || query.ascending;
  std::string sql = "SELECT * FROM (SELECT " + std::string(kRowColumns) + ", name, " + rank + " AS k_rank, " +
                    integer + " AS k_int, " + text +
                    " AS k_text FROM records WHERE scope = :scope AND scope_owner = :owner AND type = :type)";
  if (after) {
    sql += ascending ? " WHERE (k_rank, k_int, k_text, name) > (:rank, :int, :text, :name)"
                     : " WHERE (k_rank, k_int, k_text) < (:rank, :int, :text) OR "
                       "((k_rank, k_int, k_text) = (:rank, :int, :text) AND name > :name)";
  }
  sql += ascending ? " ORDER BY k_rank, k_int, k_text, name" : " ORDER BY k_rank DESC, k_int DESC, k_text DESC, name";
  sql += " LIMIT :limit";

  try {
    SqliteStatement select(*db_, sql);
    auto bindNamed = [&](const char* name, auto value) {
      const int index = sqlite3_bind_parameter_index(select.handle(), name);
      if (index > 0) select.bind(index, value);
    };
    bindNamed(":scope", scopeName(scope));
    const std::string owner = scopeOwner(scope, caller);
    bindNamed(":owner", std::string_view(owner));
    bindNamed(":type", std::string_view(query.recordType));
    std::string path, assetPath;
    if (query.sortKey) {
      path = "$.\"" + *query.sortKey + "\"";
      assetPath = path + ".asset";
      bindNamed(":path", std::string_view(path));
      bindNamed(":asset", std::string_view(assetPath));
    }
    if (after) {
      bindNamed(":rank", int64_t{after->last.rank});
      bindNamed(":int", after->last.integer);
      bindNamed(":text", std::string_view(after->last.text));
      bindNamed(":name", std::string_view(after->lastName));
    }
    bindNamed(":limit", int64_t{query.limit} + 1);

    CloudQueryPage page;
    std::optional<QueryCursor> lastGiven;
    while (select.step()) {
      if (static_cast<int>(page.records.size()) == query.limit) {
        // A record beyond the page: the cursor continues after the last one given.
        page.cursor = signCursor(*lastGiven, setup_.cursorKey);
        break;
      }
      StoredRecord stored;
      stored.owner = select.text(1);
      stored.recordType = select.text(2);
      auto json = parseJson(select.text(3));
      auto fields = json ? fieldsFromJson(*json) : CloudResult<CloudFields>(json.error());
      if (!fields) return CloudError(CloudErrorCode::Internal, "a stored record is damaged");
      stored.fields = std::move(*fields);
      stored.changeTag = select.text(4);
      stored.created = select.integer(5);
      stored.changed = select.integer(6);
      const std::string name = select.text(7);
      lastGiven = QueryCursor{query.recordType, query.sortKey, query.ascending, sortPositionOf(stored, query.sortKey), name};
      page.records.push_back(recordForCaller(name, stored, caller, query.desiredKeys));
      if (query.shortTexts) shortenTexts(page.records.back(), kShortTextCharacters);
    }
    return page;
  } catch (const SqliteError& e) {
    return storeError(e);
  }
}

CloudStatus LocalStore::remove(CloudScope scope, const std::string& caller, const std::string& recordName) {
  if (auto status = checkRecordName(recordName); !status) return status.error();
  std::set<std::string> orphans;
  try {
    SqliteWriteTransaction transaction(*db_);
    auto stored = load(scope, caller, recordName);
    if (!stored || !mayRead(scope, caller, stored->record.owner))
      return CloudError(CloudErrorCode::NotFound, "no record named " + recordName);
    if (auto status = checkDelete(setup_.rules, scope, caller, stored->record); !status) return status;
    SqliteStatement erase(*db_, "DELETE FROM records WHERE id = ?");
    erase.bind(1, stored->id);
    erase.step();
    transaction.commit();
    orphans = assetIds(stored->record.fields);
  } catch (const SqliteError& e) {
    return storeError(e);
  }
  try {
    collectAssets(orphans);
  } catch (const SqliteError&) {
    // Left for the sweep at the next set-up.
  }
  return {};
}

}  // namespace zanvo
