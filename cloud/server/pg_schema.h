// The server's PostgreSQL schema and its administration: `init` creates or
// updates it, `useradd` adds an account. Both run as a role that may create
// roles and schemas (the cluster's superuser); `serve` then runs as the
// service role, which owns nothing.
//
// Roles: zanvo_owner (no login) owns the schema "zanvo" and everything in
// it; zanvo_service (login, no password set here) has only the grants the
// server needs. Row-level security on every table the service touches
// repeats the rules of cloud_rules.h with the caller that the server names
// per transaction in the setting app.uid:
//   records        each with a generated head, its small values for
//                  listings (record_head);
//                  read: public, or the caller's own; insert: owner is the
//                  caller; update: the caller's own or public, and a trigger
//                  lets others change only DownloadTimes, by one, and
//                  keeps the ranking counters of public records the
//                  server's (a new record's 0, DownloadTimes plus one a
//                  download, counted once per account, any other value
//                  kept); public records hold at most 16 KiB of fields
//                  (a setting) and count against their own quota and
//                  daily rate in account_usage; delete:
//                  the caller's own, or public ones for a moderator; a
//                  trigger refuses forbidden words in new public records,
//                  sets times and change tags (kept when the fields stay
//                  as they are), and lets a record name only
//                  assets the caller uploaded or can already read
//   assets         read: linked to a record the caller can read; insert:
//                  a constraint trigger checks at commit that the pieces
//                  are whole, and the SHA-256 of an asset of one piece (the
//                  server hashes longer ones as it stores their pieces)
//   asset_chunks   an asset's bytes in 1 MiB pieces (rows from before them
//                  keep assets.data); read like assets; a trigger lets an
//                  insert only continue an asset in order
//   account_usage  no access; each account's records, their fields' bytes
//                  (each record's in whole KiB), the asset bytes they
//                  name, its public records and the new ones of the day,
//                  kept by the records' trigger against the quotas; its
//                  row's lock makes one
//                  account's saves count one after another
//   record_downloads  no access; which account counted a download of which
//                  public record (DownloadTimes rises once per account)
//   asset_uploads  the caller's own rows (a proof that the caller holds the
//                  bytes, spent by the save that links them)
//   record_assets  read: links of records the caller can read; written only
//                  by the schema's own trigger
//   accounts       no access; tokens are kept as SHA-256 and looked up by
//                  zanvo.authenticate(hash); tagged_token is false for
//                  tokens issued before tags (token_tags.h), whose hashes'
//                  first 16 digits zanvo.untagged_token_prefixes() lists
//
// Thread-safety: free functions over a connection of the caller's.
#ifndef ZANVO_CLOUD_SERVER_PG_SCHEMA_H_
#define ZANVO_CLOUD_SERVER_PG_SCHEMA_H_

#include <optional>
#include <string>
#include <vector>

#include "cloud/cloud_rules.h"
#include "cloud/server/pg_connection.h"

namespace zanvo {

inline constexpr std::string_view kServiceRole = "zanvo_service";
inline constexpr std::string_view kOwnerRole = "zanvo_owner";

// What one account may hold: records (of both scopes), and uploads that no
// record took up yet (a record's fields are at most 1 MiB, an asset at most
// the asset limit).
inline constexpr int64_t kDefaultMaxRecordsPerAccount = 100000;
inline constexpr int64_t kDefaultMaxPendingUploads = 64;
inline constexpr int64_t kDefaultMaxPendingUploadBytes = int64_t{512} << 20;
// The bytes of an account's records: their fields (each record's in whole
// KiB) and the asset bytes they name, each asset once per record that
// names it.
inline constexpr int64_t kDefaultMaxStoredBytes = int64_t{1} << 30;
// Public records of one account: every account's listing of the exchange
// reads them all, so an account shares a few dozen tables at most, and
// makes only so many new ones a day (UTC), deleted ones included.
inline constexpr int64_t kDefaultMaxPublicRecords = 50;
inline constexpr int64_t kDefaultMaxNewPublicRecordsPerDay = 20;
struct PgQuotas {
  int64_t maxRecords = kDefaultMaxRecordsPerAccount;
  int64_t maxPublicRecords = kDefaultMaxPublicRecords;
  int64_t maxNewPublicRecordsPerDay = kDefaultMaxNewPublicRecordsPerDay;
  int64_t maxPendingUploads = kDefaultMaxPendingUploads;
  int64_t maxPendingUploadBytes = kDefaultMaxPendingUploadBytes;
  int64_t maxStoredBytes = kDefaultMaxStoredBytes;
};

// Assets are stored and sent in pieces of this many bytes (the last one
// shorter): memory per transfer does not grow with the asset.
inline constexpr int64_t kAssetChunkBytes = 1 << 20;
// The largest asset limit `init` accepts: such an upload may take an hour
// at the slowest rate a server allows.
inline constexpr int64_t kMaxAssetBytesCeiling = int64_t{512} << 20;

// Settings that `init` may change; unset ones keep their stored value (or
// the default on the first run).
struct PgSettingsChange {
  std::optional<std::vector<std::string>> moderatorIds;
  std::optional<std::vector<std::string>> forbiddenWords;
  std::optional<int64_t> maxAssetBytes;
  std::optional<int64_t> maxRecordsPerAccount;
  std::optional<int64_t> maxPendingUploads;
  std::optional<int64_t> maxPendingUploadBytes;
  std::optional<int64_t> maxStoredBytes;
  std::optional<int64_t> maxPublicRecordBytes;
  std::optional<int64_t> maxPublicRecords;
  std::optional<int64_t> maxNewPublicRecordsPerDay;
  // Mints a new token key in place of the stored one: every tagged token
  // is refused from then on, until its account is rotated.
  bool newTokenKey = false;
};

// Creates the roles, the schema, its tables, policies and functions when
// missing, and applies `change`. One transaction. Throws PgError.
// The token key is made once and kept: without `change.newTokenKey`, init
// refuses a database that lost its key while accounts hold tokens it
// tagged (a new key would refuse them all), or whose key is not the one
// its fingerprint records.
void initSchema(PgConnection& admin, const PgSettingsChange& change);

// The rules and the keys as stored. The token key tags the tokens that
// useradd and rotate issue (token_tags.h). Throws PgError when a setting
// is missing or the token key is not the one the database records (its
// fingerprint, the setting token_key_fingerprint): a server with another
// key would refuse every token the right one tagged.
struct PgSettings {
  CloudRules rules;
  PgQuotas quotas;
  std::string cursorKey;
  std::string tokenKey;
};
PgSettings loadSettings(PgConnection& connection);
// The first 16 hex digits of the SHA-256 of each untagged token an account
// holds (as the service role).
std::vector<std::string> loadUntaggedTokenPrefixes(PgConnection& connection);
// The token key, for issuing tokens (as an administrator). Throws PgError,
// as loadSettings does.
std::string loadTokenKey(PgConnection& admin);

// What the database records of a token key: the first 16 hex digits of
// its SHA-256. It names the key in messages without giving it away.
std::string tokenKeyFingerprint(std::string_view key);

// Adds an account holding a tagged token; its user record name is
// `recordName` or a new random one.
// Returns the user record name. Throws PgError (a name or record name that
// exists is a unique violation).
std::string addAccount(PgConnection& admin, const std::string& name, const std::optional<std::string>& recordName,
                       const std::string& tokenHash);

// Gives the account named `name` a new token (its SHA-256), tagged or one
// that nobody holds; the old one is refused from the next request on.
// False when there is no such account.
bool setAccountToken(PgConnection& admin, const std::string& name, const std::string& tokenHash);

// Why the connection's role must not serve, or nothing: a superuser, a role
// that bypasses row-level security, or one that owns tables of the schema.
std::optional<std::string> servingRoleProblem(PgConnection& connection);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_PG_SCHEMA_H_
