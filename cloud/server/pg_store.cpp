#include "cloud/server/pg_store.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cloud/crypto.h"
#include "cloud/query_cursor.h"
#include "cloud/record_codec.h"
#include "cloud/server/log_line.h"

#include <nlohmann/json.hpp>

namespace zanvo {

namespace {

// A query page ends after the record that passes this many bytes of fields.
// Small enough that the server's threads all building such pages at once
// stay within a few hundred MB.
constexpr int64_t kQueryPageBytes = 1 << 20;

constexpr std::string_view kRowColumns = "id, owner, type, fields::text, change_tag, created, changed";

std::string scopeOwner(CloudScope scope, const std::string& caller) {
  return scope == CloudScope::Private ? caller : std::string();
}

CloudResult<StoredRecord> storedFrom(const PgResult& result, int row, int first) {
  StoredRecord stored;
  stored.owner = result.text(row, first);
  stored.recordType = result.text(row, first + 1);
  auto json = parseJson(result.text(row, first + 2));
  if (!json) return CloudError(CloudErrorCode::Internal, "a stored record is damaged");
  auto fields = fieldsFromJson(*json);
  if (!fields) return CloudError(CloudErrorCode::Internal, "a stored record is damaged: " + fields.error().message);
  stored.fields = std::move(*fields);
  stored.changeTag = result.text(row, first + 3);
  stored.created = result.integer(row, first + 4);
  stored.changed = result.integer(row, first + 5);
  return stored;
}

// Whether a failure means the connection, not the statement, broke.
bool connectionBroke(const PgError& e) {
  const std::string& state = e.sqlstate();
  return e.connectionLost() || state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

// Runs `work` and maps database failures; a serialization failure or
// deadlock is tried again, and so is work that `mayRepeat` once after the
// connection broke (the pool hands out a fresh one).
template <typename Result, typename Work>
Result withRetries(Work work, bool mayRepeat = false) {
  bool reconnected = false;
  for (int attempt = 0;; ++attempt) {
    try {
      return work();
    } catch (const PgError& e) {
      if (mayRepeat && !reconnected && connectionBroke(e)) {
        reconnected = true;
        continue;
      }
      const bool transient = e.sqlstate() == "40001" || e.sqlstate() == "40P01";
      if (!transient || attempt >= 3) return pgToCloudError(e);
    }
  }
}

}  // namespace

std::string storeSessionSetup(int statementSeconds) {
  return "SET statement_timeout = '" + std::to_string(statementSeconds) +
         "s'; SET idle_in_transaction_session_timeout = '60s'";
}

CloudError pgToCloudError(const PgError& error) {
  // Clients get fixed texts; what the database said goes to the log only.
  const std::string& state = error.sqlstate();
  if (connectionBroke(error)) {
    writeLogLine(std::cerr, "zanvo-cloudd: database unavailable " + (state.empty() ? "-" : state) + ": " + error.what());
    return CloudError(CloudErrorCode::ServiceUnavailable, "the database is not available");
  }
  if (state == "57014") {
    writeLogLine(std::cerr, std::string("zanvo-cloudd: a statement ran out of time: ") + error.what());
    return CloudError(CloudErrorCode::ServiceUnavailable, "the database took too long on this request; try again");
  }
  if (state == "ZN403" || state == "42501") return CloudError(CloudErrorCode::PermissionDenied, "the database refused the change");
  if (state == "ZN422") return CloudError(CloudErrorCode::ContentRefused, "the record holds a word that may not be shared");
  if (state == "ZN404" || state == "23503")
    return CloudError(CloudErrorCode::AssetUnavailable, "an asset the record names was not uploaded by this account");
  if (state == "ZN400") return CloudError(CloudErrorCode::InvalidArguments, "an asset's size is not its bytes' size");
  if (state == "ZN401") return CloudError(CloudErrorCode::NotAuthenticated, "no caller");
  if (state == "ZN413") return CloudError(CloudErrorCode::LimitExceeded, "the account's quota is used up");
  if (state == "ZNB13")
    return CloudError(CloudErrorCode::LimitExceeded, "the account's storage quota is used up: its records may hold and name no more bytes");
  if (state == "ZNS13") return CloudError(CloudErrorCode::LimitExceeded, kPublicRecordTooLarge);
  if (state == "ZNP13")
    return CloudError(CloudErrorCode::LimitExceeded, "the account shares as many public records as it may: delete one first");
  if (state == "ZNR13")
    return CloudError(CloudErrorCode::LimitExceeded,
                      "the account made as many new public records today (UTC) as it may: try again tomorrow");
  if (state == "22P02" || state == "22023" || state == "22021" || state == "54000")
    return CloudError(CloudErrorCode::InvalidArguments, "a value the database cannot take");
  writeLogLine(std::cerr, "zanvo-cloudd: database error " + (state.empty() ? "-" : state) + ": " + error.what());
  return CloudError(CloudErrorCode::Internal, "the server failed on this request");
}

struct PgCloudStore::Row {
  int64_t id = 0;
  StoredRecord record;
};

PgCloudStore::PgCloudStore(PgPool& pool) : pool_(pool) {
  auto connection = pool_.acquire();
  settings_ = loadSettings(*connection);
  untaggedTokenPrefixes_ = loadUntaggedTokenPrefixes(*connection);
}

CloudResult<std::string> PgCloudStore::authenticate(const std::string& tokenHash) {
  return withRetries<CloudResult<std::string>>([&]() -> CloudResult<std::string> {
    auto connection = pool_.acquireLookup();
    auto result = connection->exec("SELECT zanvo.authenticate($1)", {PgParam(tokenHash)});
    if (result.rows() != 1 || result.isNull(0, 0))
      return CloudError(CloudErrorCode::NotAuthenticated, "the token is not valid");
    return std::string(result.text(0, 0));
  }, true);
}

std::optional<PgCloudStore::Row> PgCloudStore::load(PgConnection& connection, CloudScope scope,
                                                    const std::string& caller, const std::string& recordName,
                                                    bool forUpdate, const std::function<bool(int64_t)>& room,
                                                    bool* roomRefused) {
  std::string sql = "SELECT " + std::string(kRowColumns) +
                    " FROM zanvo.records WHERE scope = $1 AND scope_owner = $2 AND zone = $3 AND name = $4";
  if (forUpdate) sql += " FOR UPDATE";
  auto result = connection.exec(
      sql, {PgParam(scopeName(scope)), PgParam(scopeOwner(scope, caller)), PgParam(kDefaultZone), PgParam(recordName)});
  if (result.rows() == 0) return std::nullopt;
  if (room && !room(result.bytes())) {
    *roomRefused = true;
    return std::nullopt;
  }
  auto stored = storedFrom(result, 0, 1);
  if (!stored) throw PgError("XX001", stored.error().message);
  return Row{result.integer(0, 0), std::move(*stored)};
}

CloudResult<SavedFields> PgCloudStore::save(CloudScope scope, const std::string& caller, const SaveInput& input) {
  return withRetries<CloudResult<SavedFields>>([&]() -> CloudResult<SavedFields> {
    auto connection = pool_.acquire(caller);
    // A concurrent first save of the same name makes our insert miss; then
    // the record exists and the save is planned again over it.
    for (int round = 0; round < 3; ++round) {
      PgTransaction transaction(*connection, caller);
      auto stored = load(*connection, scope, caller, input.recordName, true);
      auto planned = planSave(settings_.rules, scope, caller, stored ? &stored->record : nullptr, input);
      if (!planned) {
        CloudError error = planned.error();
        if (error.code == CloudErrorCode::ServerRecordChanged)
          error.serverRecord = std::make_shared<CloudRecord>(recordForCaller(input.recordName, stored->record, caller));
        return error;
      }
      if (stored && changesNothing(stored->record, *planned)) {
        // Nothing is written; uploads the caller sent for the assets the
        // record names already are spent all the same.
        const auto ids = assetIds(*planned);
        if (!ids.empty())
          connection->exec("DELETE FROM zanvo.asset_uploads WHERE uploader = $1 AND asset_id IN "
                           "(SELECT jsonb_array_elements_text($2::jsonb))",
                           {PgParam(caller), PgParam(nlohmann::json(ids).dump())});
        SavedFields same;
        same.changeTag = stored->record.changeTag;
        same.created = stored->record.created;
        same.changed = stored->record.changed;
        same.creator = stored->record.owner == caller ? std::string(kDefaultOwner) : stored->record.owner;
        transaction.commit();
        return same;
      }
      const std::string fields = fieldsToJson(*planned).dump();
      std::optional<PgResult> written;
      if (stored && scope == CloudScope::Public && countsADownload(input)) {
        // A download: the count goes up by one in the statement that writes
        // it, from the count stored, and the database counts each account's
        // downloads of a record once.
        written.emplace(connection->exec(
            "UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', "
            "to_jsonb((fields ->> 'DownloadTimes')::numeric + 1)) WHERE id = $1 "
            "RETURNING change_tag, created, changed, owner",
            {PgParam(std::to_string(stored->id))}));
      } else if (stored) {
        written.emplace(connection->exec(
            "UPDATE zanvo.records SET fields = $1::jsonb WHERE id = $2 RETURNING change_tag, created, changed, owner",
            {PgParam(fields), PgParam(std::to_string(stored->id))}));
      } else {
        written.emplace(connection->exec(
            "INSERT INTO zanvo.records (scope, owner, zone, name, type, fields) VALUES ($1, $2, $3, $4, $5, $6::jsonb) "
            "ON CONFLICT (scope, scope_owner, zone, name) DO NOTHING RETURNING change_tag, created, changed, owner",
            {PgParam(scopeName(scope)), PgParam(caller), PgParam(kDefaultZone), PgParam(input.recordName),
             PgParam(input.recordType), PgParam(fields)}));
      }
      if (written->rows() == 0) {
        if (stored) return CloudError(CloudErrorCode::PermissionDenied, "the database refused the change");
        continue;  // lost the race to create it
      }
      SavedFields saved;
      saved.changeTag = written->text(0, 0);
      saved.created = written->integer(0, 1);
      saved.changed = written->integer(0, 2);
      const std::string owner(written->text(0, 3));
      saved.creator = owner == caller ? std::string(kDefaultOwner) : owner;
      transaction.commit();
      return saved;
    }
    return CloudError(CloudErrorCode::ServiceUnavailable, "the record kept changing; try again");
  });
}

CloudResult<CloudRecord> PgCloudStore::fetch(CloudScope scope, const std::string& caller,
                                             const std::string& recordName, const std::function<bool(int64_t)>& room) {
  return withRetries<CloudResult<CloudRecord>>([&]() -> CloudResult<CloudRecord> {
    auto connection = pool_.acquire(caller);
    PgTransaction transaction(*connection, caller, true);
    bool roomRefused = false;
    auto row = load(*connection, scope, caller, recordName, false, room, &roomRefused);
    if (roomRefused) return CloudError(CloudErrorCode::ServiceUnavailable, kStoreBusy);
    if (!row || !mayRead(scope, caller, row->record.owner))
      return CloudError(CloudErrorCode::NotFound, "no record named " + recordName);
    transaction.commit();
    return recordForCaller(recordName, row->record, caller);
  }, true);
}

namespace {

// A statement's parameters, numbered as they are added; PostgreSQL wants
// every one used.
class StatementParams {
 public:
  // "$n" for `value` (NULL when nothing).
  std::string add(std::optional<std::string> value) {
    if (value) {
      values_.push_back(std::move(*value));
      params_.push_back(PgParam(values_.back()));
    } else {
      params_.push_back(PgParam(std::nullopt));
    }
    return "$" + std::to_string(params_.size());
  }
  const std::vector<PgParam>& params() const { return params_; }

 private:
  std::deque<std::string> values_;
  std::vector<PgParam> params_;
};

// The sort position of each row: rank, integer, text (see CloudQuery),
// from the record's head (pg_schema.cpp) unless the head lacks the key
// and does not say that the record lacks it too; `lateral` is what the
// row's FROM needs for them.
struct SortColumns {
  std::string rank = "0";
  std::string integer = "0::bigint";
  std::string text = "''";
  std::string lateral;
};

SortColumns sortColumns(StatementParams& params, const CloudQuery& query) {
  SortColumns sort;
  const std::string cut = std::to_string(kSortTextCharacters);
  if (query.sortKey && isSystemSortKey(*query.sortKey)) {
    sort.rank = "1";
    sort.integer = *query.sortKey == kSortByCreated ? "r.created" : "r.changed";
  } else if (query.sortKey) {
    const std::string key = params.add(*query.sortKey) + "::text";
    sort.lateral = ", LATERAL (SELECT CASE WHEN r.head -> 'v' ? " + key + " THEN r.head -> 'v' -> " + key +
                   " WHEN r.head -> 's' ? " + key + " THEN r.head -> 's' -> " + key +
                   " WHEN (r.head ->> 'all')::boolean THEN NULL ELSE r.fields -> " + key + " END AS value OFFSET 0) sv";
    sort.rank = "CASE jsonb_typeof(sv.value) WHEN 'number' THEN 1 WHEN 'string' THEN 2 WHEN 'object' THEN 3 ELSE 0 END";
    sort.integer = "CASE jsonb_typeof(sv.value) WHEN 'number' THEN sv.value::numeric::bigint ELSE 0 END";
    sort.text = "CASE jsonb_typeof(sv.value) WHEN 'string' THEN left(sv.value #>> '{}', " + cut +
                ") WHEN 'object' THEN sv.value ->> 'asset' ELSE '' END";
  }
  return sort;
}

std::string sortOrder(bool ascending) {
  return ascending ? "k_rank, k_int, k_text, name COLLATE \"C\"" : "k_rank DESC, k_int DESC, k_text DESC, name COLLATE \"C\"";
}

// "WITH page AS (…), ": the page's rows, chosen on their sort keys alone,
// after the cursor's last row.
std::string pageRowsSql(StatementParams& params, CloudScope scope, const std::string& caller, const CloudQuery& query,
                        const std::optional<QueryCursor>& after) {
  const std::string scopeParam = params.add(std::string(scopeName(scope)));
  const std::string ownerParam = params.add(scopeOwner(scope, caller));
  const std::string typeParam = params.add(query.recordType);
  const SortColumns sort = sortColumns(params, query);
  const bool ascending = !query.sortKey || query.ascending;
  std::string sql = "WITH page AS (SELECT id, name, k_rank, k_int, k_text FROM (SELECT r.id, r.name, " + sort.rank +
                    " AS k_rank, " + sort.integer + " AS k_int, (" + sort.text +
                    ") COLLATE \"C\" AS k_text FROM zanvo.records r" + sort.lateral + " WHERE r.scope = " + scopeParam +
                    " AND r.scope_owner = " + ownerParam + " AND r.type = " + typeParam + ") q";
  if (after) {
    const std::string r = params.add(std::to_string(after->last.rank)) + "::int";
    const std::string i = params.add(std::to_string(after->last.integer)) + "::bigint";
    const std::string t = params.add(after->last.text) + "::text COLLATE \"C\"";
    const std::string n = params.add(after->lastName) + "::text COLLATE \"C\"";
    sql += ascending ? " WHERE (k_rank, k_int, k_text, name COLLATE \"C\") > (" + r + ", " + i + ", " + t + ", " + n + ")"
                     : " WHERE (k_rank, k_int, k_text) < (" + r + ", " + i + ", " + t + ") OR ((k_rank, k_int, k_text) = (" +
                           r + ", " + i + ", " + t + ") AND name COLLATE \"C\" > " + n + ")";
  }
  return sql + " ORDER BY " + sortOrder(ascending) + " LIMIT " + params.add(std::to_string(query.limit + 1)) + "::int), ";
}

// The rest of the statement after the page's rows: each is measured by
// what reading it costs (`sized`), and only those that fit the page are
// read: memory and time follow the answer, not the records stored.
// `window` measures the rows before each, `capped` keeps those that fit.
struct PageWindow {
  std::string window;
  std::string capped;
};

PageWindow pageWindow(StatementParams& params, const CloudQuery& query) {
  const std::string order = sortOrder(!query.sortKey || query.ascending);
  PageWindow page;
  page.window = "SELECT *, sum(bytes) OVER (ORDER BY " + order + " ROWS UNBOUNDED PRECEDING) - bytes AS before, "
                "count(*) OVER () AS fetched FROM sized";
  page.capped = " WHERE before < " + params.add(std::to_string(kQueryPageBytes)) + "::bigint ORDER BY " + order +
                " LIMIT " + params.add(std::to_string(query.limit)) + "::int";
  return page;
}

// A listing of short texts is answered from each record's head, where
// longer texts are kept cut already; a record whose head lacks a key it
// asks for is read, and costs its whole fields against the page.
std::string shortTextsSql(StatementParams& params, const CloudQuery& query, const PageWindow& page) {
  const std::string keys = query.desiredKeys ? "ARRAY(SELECT jsonb_array_elements_text(" +
                                                   params.add(nlohmann::json(*query.desiredKeys).dump()) + "::jsonb))"
                                             : std::string("NULL::text[]");
  const std::string most = std::to_string(kShortTextCharacters);
  // {"d": the values asked for, texts cut, "c": the keys of the texts cut}
  // of the fields `source`, whose texts named in `cut` were cut before.
  auto shortened = [&](const std::string& source, const std::string& cut) {
    return "(SELECT jsonb_build_object('d', COALESCE(jsonb_object_agg(e.key, CASE WHEN e.n > " + most +
           " THEN to_jsonb(left(e.value #>> '{}', " + most + ")) ELSE e.value END), '{}'::jsonb), "
           "'c', COALESCE(jsonb_agg(e.key) FILTER (WHERE e.n > " + most + " OR (e.n = " + most + " AND " + cut +
           " ? e.key)), '[]'::jsonb)) FROM (SELECT j.key, j.value, CASE WHEN jsonb_typeof(j.value) = 'string' "
           "THEN char_length(j.value #>> '{}') ELSE 0 END AS n FROM jsonb_each(" + source +
           ") j WHERE wanted.keys IS NULL OR j.key = ANY (wanted.keys)) e)";
  };
  return "wanted AS (SELECT " + keys + " AS keys), "
         "sized AS (SELECT page.*, r.owner, r.type, r.change_tag, r.created, r.changed, h.doc, h.whole, "
         "CASE WHEN h.whole THEN octet_length((h.doc -> 'd')::text) ELSE r.fields_bytes END AS bytes "
         "FROM page JOIN zanvo.records r ON r.id = page.id, wanted, LATERAL (SELECT "
         "COALESCE((r.head ->> 'all')::boolean, false) OR (wanted.keys IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
         "unnest(wanted.keys) k WHERE NOT (r.head -> 'v' ? k OR r.head -> 's' ? k))) AS whole, " +
         shortened("COALESCE(r.head -> 'v', '{}'::jsonb) || COALESCE(r.head -> 's', '{}'::jsonb)",
                   "COALESCE(r.head -> 's', '{}'::jsonb)") +
         " AS doc OFFSET 0) h) "
         "SELECT id, owner, type, (o.out -> 'd')::text, change_tag, created, changed, name, k_rank, k_int, k_text, "
         "fetched, (o.out -> 'c')::text FROM (" + page.window + ") w, wanted, LATERAL (SELECT CASE WHEN w.whole THEN w.doc "
         "ELSE (SELECT " + shortened("f.fields", "'{}'::jsonb") + " FROM zanvo.records f WHERE f.id = w.id) END AS out "
         "OFFSET 0) o" + page.capped;
}

// A record whose head holds every desired key (or says the record lacks
// it) is answered from the head; any other is read, and costs its whole
// fields. There the other keys are removed, not the desired ones copied
// out: a copy of each value (jsonb_each) costs ten times as much on large
// records.
std::string desiredKeysSql(StatementParams& params, const CloudQuery& query, const PageWindow& page) {
  return "wanted AS (SELECT ARRAY(SELECT jsonb_array_elements_text(" + params.add(nlohmann::json(*query.desiredKeys).dump()) +
         "::jsonb)) AS keys), "
         "sized AS (SELECT page.*, r.owner, r.type, r.change_tag, r.created, r.changed, h.doc, h.whole, "
         "CASE WHEN h.whole THEN octet_length(h.doc::text) ELSE r.fields_bytes END AS bytes "
         "FROM page JOIN zanvo.records r ON r.id = page.id, wanted, LATERAL (SELECT "
         "COALESCE((r.head ->> 'all')::boolean AND NOT (r.head -> 's' ?| wanted.keys), false) AS whole, "
         "(SELECT COALESCE(jsonb_object_agg(k, r.head -> 'v' -> k), '{}') FROM unnest(wanted.keys) k "
         "WHERE r.head -> 'v' ? k) AS doc OFFSET 0) h) "
         "SELECT id, owner, type, CASE WHEN whole THEN doc::text ELSE (SELECT (f.fields - ARRAY(SELECT k FROM "
         "jsonb_object_keys(f.fields) k WHERE k <> ALL (wanted.keys)))::text FROM zanvo.records f WHERE f.id = w.id) END, "
         "change_tag, created, changed, name, k_rank, k_int, k_text, fetched FROM (" + page.window + ") w, wanted" +
         page.capped;
}

// Whole fields are measured by their stored size.
std::string wholeFieldsSql(const PageWindow& page) {
  return "sized AS (SELECT page.*, r.owner, r.type, r.change_tag, r.created, r.changed, r.fields_bytes AS bytes "
         "FROM page JOIN zanvo.records r ON r.id = page.id) "
         "SELECT id, owner, type, (SELECT f.fields::text FROM zanvo.records f WHERE f.id = w.id), change_tag, created, "
         "changed, name, k_rank, k_int, k_text, fetched FROM (" + page.window + ") w" + page.capped;
}

// The records of the statement's rows as `caller` sees them, and a cursor
// (signed with `cursorKey`) when more rows were fetched than fit.
CloudResult<CloudQueryPage> pageFromRows(const PgResult& result, const std::string& caller, const CloudQuery& query,
                                         const std::string& cursorKey) {
  CloudQueryPage page;
  const int given = result.rows();
  for (int row = 0; row < given; ++row) {
    auto stored = storedFrom(result, row, 1);
    if (!stored) return stored.error();
    CloudRecord record = recordForCaller(std::string(result.text(row, 7)), *stored, caller, query.desiredKeys);
    if (query.shortTexts) {
      auto cut = parseJson(result.text(row, 12));
      if (!cut || !cut->is_array()) return CloudError(CloudErrorCode::Internal, "a short listing came back damaged");
      for (const auto& key : *cut)
        if (key.is_string() && record.get(key.get_ref<const std::string&>())) record.markShortened(key.get<std::string>());
    }
    page.records.push_back(std::move(record));
  }
  if (given > 0 && given < result.integer(0, 11)) {
    const int last = given - 1;
    QueryCursor next{query.recordType, query.sortKey, query.ascending, {}, std::string(result.text(last, 7))};
    next.last.rank = static_cast<int>(result.integer(last, 8));
    next.last.integer = result.integer(last, 9);
    next.last.text = result.text(last, 10);
    page.cursor = signCursor(next, cursorKey);
  }
  return page;
}

}  // namespace

CloudResult<CloudQueryPage> PgCloudStore::query(CloudScope scope, const std::string& caller, const CloudQuery& query,
                                                const std::function<bool(int64_t)>& room) {
  // A cursor is signed for one scope and caller: nobody else can replay it.
  const std::string cursorKey = settings_.cursorKey + "/" + std::string(scopeName(scope)) + "/" + caller;
  std::optional<QueryCursor> after;
  if (query.cursor) {
    auto opened = openCursor(*query.cursor, cursorKey, query);
    if (!opened) return opened.error();
    after = std::move(*opened);
  }
  StatementParams params;
  std::string sql = pageRowsSql(params, scope, caller, query, after);
  const PageWindow page = pageWindow(params, query);
  if (query.shortTexts) sql += shortTextsSql(params, query, page);
  else if (query.desiredKeys) sql += desiredKeysSql(params, query, page);
  else sql += wholeFieldsSql(page);

  return withRetries<CloudResult<CloudQueryPage>>([&]() -> CloudResult<CloudQueryPage> {
    auto connection = pool_.acquire(caller);
    PgTransaction transaction(*connection, caller, true);
    auto result = connection->exec(sql, params.params());
    transaction.commit();
    if (room && !room(result.bytes())) return CloudError(CloudErrorCode::ServiceUnavailable, kStoreBusy);
    return pageFromRows(result, caller, query, cursorKey);
  }, true);
}

CloudStatus PgCloudStore::remove(CloudScope scope, const std::string& caller, const std::string& recordName) {
  return withRetries<CloudStatus>([&]() -> CloudStatus {
    auto connection = pool_.acquire(caller);
    PgTransaction transaction(*connection, caller);
    auto row = load(*connection, scope, caller, recordName, true);
    if (!row || !mayRead(scope, caller, row->record.owner))
      return CloudError(CloudErrorCode::NotFound, "no record named " + recordName);
    if (auto status = checkDelete(settings_.rules, scope, caller, row->record); !status) return status;
    auto result = connection->exec("DELETE FROM zanvo.records WHERE id = $1", {PgParam(std::to_string(row->id))});
    if (result.affected() != 1) return CloudError(CloudErrorCode::PermissionDenied, "the database refused the deletion");
    transaction.commit();
    return {};
  });
}

namespace {

// Reads up to `size` bytes of `in` into `buffer`; false on a read error.
bool readPiece(std::ifstream& in, std::string& buffer, int64_t size) {
  buffer.resize(static_cast<size_t>(size));
  in.read(buffer.data(), size);
  buffer.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace

CloudResult<int64_t> PgCloudStore::putAsset(const std::string& caller, const std::string& id, const std::string& path) {
  if (!isAssetId(id)) return CloudError(CloudErrorCode::InvalidArguments, "an asset id is 64 lower-case hex digits");
  std::error_code sizeError;
  const auto fileSize = std::filesystem::file_size(path, sizeError);
  if (sizeError) return CloudError(CloudErrorCode::Internal, "the upload could not be kept");
  const int64_t size = static_cast<int64_t>(fileSize);
  if (size > settings_.rules.maxAssetBytes)
    return CloudError(CloudErrorCode::AssetTooLarge, "the asset is larger than the limit");
  if (size > settings_.quotas.maxStoredBytes)
    return CloudError(CloudErrorCode::LimitExceeded, "the asset is larger than the account's storage quota");
  if (size > settings_.quotas.maxPendingUploadBytes)
    return CloudError(CloudErrorCode::LimitExceeded, "the asset is larger than the account may keep waiting for a record");
  const std::string sizeText = std::to_string(size);
  // Uploads wait for a record at most a day; an account may keep only so
  // many of them waiting.
  const std::string pendingSql =
      "SELECT count(*), COALESCE(sum(size), 0) FROM zanvo.asset_uploads WHERE uploader = $1 AND asset_id <> $2";
  auto overQuota = [&](const PgResult& pending) {
    return pending.integer(0, 0) >= settings_.quotas.maxPendingUploads ||
           pending.integer(0, 1) + size > settings_.quotas.maxPendingUploadBytes;
  };
  const CloudError tooMany(CloudErrorCode::LimitExceeded, "the account has too many uploads that no record took up");
  return withRetries<CloudResult<int64_t>>([&]() -> CloudResult<int64_t> {
    // An asset of more than one piece holds its connection long: such work
    // takes only a share of the pool.
    auto connection = pool_.acquire(caller, size > kAssetChunkBytes);
    PgTransaction transaction(*connection, caller);
    // A first look before any byte is stored; the count that decides comes
    // at the end, under the account's lock.
    if (overQuota(connection->exec(pendingSql, {PgParam(caller), PgParam(id)}))) return tooMany;
    // Not ON CONFLICT: that would need the new row to pass the read policy,
    // and an asset no record links yet is readable by nobody.
    connection->exec("SAVEPOINT put_asset");
    bool stored = false;
    try {
      connection->exec("INSERT INTO zanvo.assets (id, size, data) VALUES ($1, $2, NULL)", {PgParam(id), PgParam(sizeText)});
    } catch (const PgError& e) {
      if (e.sqlstate() != "23505") throw;
      connection->exec("ROLLBACK TO SAVEPOINT put_asset");  // stored already: the caller's bytes are still checked
      stored = true;
    }
    // The bytes are hashed as they go to the database, so the hash checked
    // is that of the bytes stored, and no one holds the whole asset.
    std::ifstream in(path, std::ios::binary);
    std::string buffer;
    Sha256 hash;
    int seq = 0;
    for (int64_t left = size; left > 0; left -= kAssetChunkBytes, ++seq) {
      if (!readPiece(in, buffer, std::min(left, kAssetChunkBytes)) || buffer.empty())
        return CloudError(CloudErrorCode::Internal, "the upload could not be read back");
      hash.update(buffer.data(), buffer.size());
      if (!stored)
        connection->exec("INSERT INTO zanvo.asset_chunks (asset_id, seq, data) VALUES ($1, $2, $3)",
                         {PgParam(id), PgParam(std::to_string(seq)), PgParam::bytes(buffer)});
    }
    if (hash.hexDigest() != id) return CloudError(CloudErrorCode::InvalidArguments, "the bytes do not match the asset id");
    // Two uploads of one account at once must not both pass the count.
    connection->exec("SELECT pg_advisory_xact_lock(hashtextextended('zanvo.uploads:' || $1, 0))", {PgParam(caller)});
    if (overQuota(connection->exec(pendingSql, {PgParam(caller), PgParam(id)}))) return tooMany;
    connection->exec(
        "INSERT INTO zanvo.asset_uploads (asset_id, uploader, uploaded, size) VALUES ($1, $2, zanvo.now_ms(), $3) "
        "ON CONFLICT (asset_id, uploader) DO UPDATE SET uploaded = EXCLUDED.uploaded, size = EXCLUDED.size",
        {PgParam(id), PgParam(caller), PgParam(sizeText)});
    transaction.commit();  // the database checks here that the pieces are whole
    return size;
  }, true);
}

CloudResult<PgCloudStore::AssetSource> PgCloudStore::openAsset(CloudScope scope, const std::string& caller,
                                                               const std::string& recordName, const std::string& key,
                                                               const std::string& id) {
  if (!isAssetId(id)) return CloudError(CloudErrorCode::InvalidArguments, "an asset id is 64 lower-case hex digits");
  return withRetries<CloudResult<AssetSource>>([&]() -> CloudResult<AssetSource> {
    auto connection = pool_.acquire(caller);
    PgTransaction transaction(*connection, caller, true);
    auto result = connection->exec(
        "SELECT a.size, a.data IS NOT NULL FROM zanvo.records r JOIN zanvo.assets a ON a.id = r.fields -> $5 ->> 'asset' "
        "WHERE r.scope = $1 AND r.scope_owner = $2 AND r.zone = $3 AND r.name = $4 AND a.id = $6",
        {PgParam(scopeName(scope)), PgParam(scopeOwner(scope, caller)), PgParam(kDefaultZone), PgParam(recordName),
         PgParam(key), PgParam(id)});
    transaction.commit();
    if (result.rows() != 1)
      return CloudError(CloudErrorCode::NotFound, "no asset " + id + " in field " + key + " of record " + recordName);
    return AssetSource{scope, caller, id, result.integer(0, 0), result.text(0, 1) == "t"};
  }, true);
}

CloudResult<std::shared_ptr<PgResult>> PgCloudStore::assetPiece(const AssetSource& source, int index) {
  return withRetries<CloudResult<std::shared_ptr<PgResult>>>([&]() -> CloudResult<std::shared_ptr<PgResult>> {
    auto connection = pool_.acquire(source.caller);
    PgTransaction transaction(*connection, source.caller, true);
    // Rows from before chunks are read in slices: PostgreSQL fetches only
    // the slice's part of an uncompressed value.
    auto result = std::make_shared<PgResult>(
        source.inlineBytes
            ? connection->exec("SELECT substring(data FROM $2::int FOR $3::int) FROM zanvo.assets WHERE id = $1",
                               {PgParam(source.id), PgParam(std::to_string(int64_t{index} * kAssetChunkBytes + 1)),
                                PgParam(std::to_string(kAssetChunkBytes))},
                               true)
            : connection->exec("SELECT data FROM zanvo.asset_chunks WHERE asset_id = $1 AND seq = $2",
                               {PgParam(source.id), PgParam(std::to_string(index))}, true));
    transaction.commit();
    const int64_t expected = std::min(kAssetChunkBytes, source.size - int64_t{index} * kAssetChunkBytes);
    if (result->rows() != 1 || result->isNull(0, 0) || static_cast<int64_t>(result->text(0, 0).size()) != expected)
      return CloudError(CloudErrorCode::NotFound, "asset " + source.id + " is gone");
    return result;
  }, true);
}

CloudResult<int64_t> PgCloudStore::collectAssets(int64_t graceMillis) {
  return withRetries<CloudResult<int64_t>>([&]() -> CloudResult<int64_t> {
    auto connection = pool_.acquire();
    auto result = connection->exec("SELECT zanvo.collect_assets($1)", {PgParam(std::to_string(graceMillis))});
    return result.integer(0, 0);
  }, true);
}

}  // namespace zanvo
