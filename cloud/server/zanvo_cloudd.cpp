// zanvo-cloudd: the cloud record server.
//
//   zanvo-cloudd init [--database CONNINFO] [--moderators ID,...]
//                     [--forbidden-words WORD,...] [--max-asset-bytes N]
//                     [--max-records N] [--max-pending-uploads N]
//                     [--max-pending-bytes N] [--max-stored-bytes N]
//                     [--max-public-records N] [--max-public-records-per-day N]
//                     [--max-public-record-bytes N] [--new-token-key yes]
//   zanvo-cloudd serve [--database CONNINFO] [--listen HOST:PORT]
//                      [--tls-cert FILE --tls-key FILE] [--threads N]
//                      [--db-connections N] [--header-seconds N] [--keep-alive-seconds N]
//                      [--max-connections N] [--max-connections-per-address N]
//                      [--upload-folder DIR] [--max-requests-per-account N]
//                      [--max-answer-bytes N] [--statement-seconds N] [--max-lookups-waiting N]
//                      [--trusted-proxies ADDRESS[/BITS],...]
//   zanvo-cloudd useradd NAME [--record-name ID] --output FILE [--url URL]
//                        [--database CONNINFO]
//   zanvo-cloudd rotate NAME --output FILE [--url URL] [--database CONNINFO]
//   zanvo-cloudd revoke NAME [--database CONNINFO]
//
// CONNINFO is a libpq connection string (default: $ZANVO_CLOUD_DATABASE,
// else libpq's own defaults); keep passwords in ~/.pgpass, not on the
// command line. init and useradd connect as an administrator, serve as the
// service role zanvo_service. See cloud/PROTOCOL.md.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "cloud/account_file.h"
#include "cloud/cloud_rules.h"
#include "cloud/crypto.h"
#include "cloud/server/cloud_server.h"
#include "cloud/server/log_line.h"
#include "cloud/server/pg_schema.h"
#include "cloud/server/pg_store.h"
#include "cloud/server/token_tags.h"
#include "cloud/server/upload_folder.h"

namespace {

using namespace zanvo;

constexpr int64_t kUploadGraceMillis = 24LL * 3600 * 1000;

int usage() {
  std::fprintf(stderr,
               "usage: zanvo-cloudd init [--database CONNINFO] [--moderators ID,...] [--forbidden-words WORD,...]\n"
               "                         [--max-asset-bytes N] [--max-records N] [--max-pending-uploads N]\n"
               "                         [--max-pending-bytes N] [--max-stored-bytes N]\n"
               "                         [--max-public-records N] [--max-public-records-per-day N]\n"
               "                         [--max-public-record-bytes N] [--new-token-key yes]\n"
               "       zanvo-cloudd serve [--database CONNINFO] [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
               "                          [--threads N] [--db-connections N] [--header-seconds N]\n"
               "                          [--keep-alive-seconds N]\n"
               "                          [--max-connections N] [--max-connections-per-address N] [--upload-folder DIR]\n"
               "                          [--max-requests-per-account N] [--max-answer-bytes N] [--statement-seconds N]\n"
               "                          [--max-lookups-waiting N]\n"
               "                          [--trusted-proxies ADDRESS[/BITS],...]\n"
               "                          [--min-transfer-rate BYTES_PER_SECOND] [--transfer-window-seconds N]\n"
               "       zanvo-cloudd useradd NAME [--record-name ID] --output FILE [--url URL] [--database CONNINFO]\n"
               "       zanvo-cloudd rotate NAME --output FILE [--url URL] [--database CONNINFO]\n"
               "       zanvo-cloudd revoke NAME [--database CONNINFO]\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "zanvo-cloudd: %s\n", message.c_str());
  return 1;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Options of the form --name VALUE, and the other words in order.
struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
};

std::optional<Arguments> parse(int argc, char** argv, int first, const std::vector<std::string>& known) {
  Arguments args;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (std::find(known.begin(), known.end(), arg) == known.end() || i + 1 >= argc) return std::nullopt;
      args.options[arg] = argv[++i];
    } else {
      args.words.push_back(arg);
    }
  }
  return args;
}

std::string conninfo(const Arguments& args) {
  if (auto it = args.options.find("--database"); it != args.options.end()) return it->second;
  const char* env = std::getenv("ZANVO_CLOUD_DATABASE");
  return env ? env : "";
}

int runInit(const Arguments& args) {
  if (!args.words.empty()) return usage();
  PgSettingsChange change;
  if (auto it = args.options.find("--moderators"); it != args.options.end()) {
    change.moderatorIds = splitList(it->second);
    for (const std::string& id : *change.moderatorIds)
      if (!isUserRecordName(id)) return fail("not a user record name (_ and 32 hex digits): " + id);
  }
  if (auto it = args.options.find("--forbidden-words"); it != args.options.end())
    change.forbiddenWords = splitList(it->second);
  if (auto it = args.options.find("--max-asset-bytes"); it != args.options.end()) {
    char* end = nullptr;
    const long long bytes = std::strtoll(it->second.c_str(), &end, 10);
    if (!end || *end != '\0' || bytes <= 0) return fail("--max-asset-bytes takes a positive number");
    if (bytes > kMaxAssetBytesCeiling)
      return fail("--max-asset-bytes is at most " + std::to_string(kMaxAssetBytesCeiling) + " (512 MiB)");
    change.maxAssetBytes = bytes;
  }
  for (auto [option, target] : {std::pair{"--max-records", &change.maxRecordsPerAccount},
                                std::pair{"--max-pending-uploads", &change.maxPendingUploads},
                                std::pair{"--max-pending-bytes", &change.maxPendingUploadBytes},
                                std::pair{"--max-stored-bytes", &change.maxStoredBytes},
                                std::pair{"--max-public-records", &change.maxPublicRecords},
                                std::pair{"--max-public-records-per-day", &change.maxNewPublicRecordsPerDay},
                                std::pair{"--max-public-record-bytes", &change.maxPublicRecordBytes}}) {
    auto it = args.options.find(option);
    if (it == args.options.end()) continue;
    char* end = nullptr;
    const long long number = std::strtoll(it->second.c_str(), &end, 10);
    if (!end || *end != '\0' || number <= 0) return fail(std::string(option) + " takes a positive number");
    *target = number;
  }
  if (auto it = args.options.find("--new-token-key"); it != args.options.end()) {
    if (it->second != "yes") return fail("--new-token-key takes yes: every account's tagged token is refused after it");
    change.newTokenKey = true;
  }
  if (change.maxPublicRecordBytes && *change.maxPublicRecordBytes > kMaxRecordBytes)
    return fail("--max-public-record-bytes is at most " + std::to_string(kMaxRecordBytes) + " (a record's limit)");
  try {
    PgConnection admin(conninfo(args));
    initSchema(admin, change);
  } catch (const PgError& e) {
    return fail(e.what());
  }
  if (change.newTokenKey)
    std::printf("zanvo-cloudd: a new token key; restart every server and rotate every account that holds a tagged token\n");
  std::printf("zanvo-cloudd: the database is ready; serve as role %s\n", std::string(kServiceRole).c_str());
  return 0;
}

int runUseradd(const Arguments& args) {
  if (args.words.size() != 1) return usage();
  const std::string name = args.words[0];
  auto output = args.options.find("--output");
  if (output == args.options.end()) return usage();
  if (!checkRecordName(name)) return fail("an account name has 1 to 255 bytes of UTF-8 without control characters");
  std::optional<std::string> recordName;
  if (auto it = args.options.find("--record-name"); it != args.options.end()) {
    if (!isUserRecordName(it->second)) return fail("--record-name takes _ and 32 lower-case hex digits");
    recordName = it->second;
  }
  // An existing file may be another account's only copy of its token.
  std::error_code exists;
  if (std::filesystem::symlink_status(output->second, exists).type() != std::filesystem::file_type::not_found)
    return fail(output->second + " exists; give another --output");
  CloudAccount account;
  account.url = "http://127.0.0.1:8742";
  if (auto it = args.options.find("--url"); it != args.options.end()) account.url = it->second;
  bool written = false;
  try {
    PgConnection admin(conninfo(args));
    account.token = issueTaggedToken(loadTokenKey(admin));
    // The file first: an account whose token nobody holds would be useless.
    if (auto wrote = writeAccountFile(output->second, account); !wrote) return fail(wrote.error().message);
    written = true;
    const std::string user = addAccount(admin, name, recordName, sha256Hex(account.token));
    std::printf("zanvo-cloudd: added %s as %s; account file %s\n", name.c_str(), user.c_str(), output->second.c_str());
  } catch (const PgError& e) {
    if (written) std::remove(output->second.c_str());
    if (e.sqlstate() == "23505") return fail("an account with that name or record name exists");
    return fail(e.what());
  }
  return 0;
}

// revoke: the account's token stops working and nobody gets a new one.
// rotate: a new (tagged) token in a new account file; the old one stops
// working.
int runToken(const Arguments& args, bool rotate) {
  if (args.words.size() != 1) return usage();
  const std::string name = args.words[0];
  auto output = args.options.find("--output");
  if (rotate == (output == args.options.end())) return usage();
  CloudAccount account;
  if (rotate) {
    std::error_code exists;
    if (std::filesystem::symlink_status(output->second, exists).type() != std::filesystem::file_type::not_found)
      return fail(output->second + " exists; give another --output");
    account.url = "http://127.0.0.1:8742";
    if (auto it = args.options.find("--url"); it != args.options.end()) account.url = it->second;
  }
  bool written = false;
  try {
    PgConnection admin(conninfo(args));
    // Revoked, the account's hash is that of a token nobody holds.
    account.token = rotate ? issueTaggedToken(loadTokenKey(admin)) : randomHex(32);
    if (rotate) {
      if (auto wrote = writeAccountFile(output->second, account); !wrote) return fail(wrote.error().message);
      written = true;
    }
    if (!setAccountToken(admin, name, sha256Hex(account.token))) {
      if (written) std::remove(output->second.c_str());
      return fail("no account named " + name);
    }
  } catch (const PgError& e) {
    if (written) std::remove(output->second.c_str());
    return fail(e.what());
  }
  if (rotate) std::printf("zanvo-cloudd: new token for %s; account file %s\n", name.c_str(), output->second.c_str());
  else std::printf("zanvo-cloudd: the token of %s no longer works\n", name.c_str());
  return 0;
}

// Reads the serve command's options into `options` and `statementSeconds`:
// 0, or the exit code of a wrong one (said on stderr).
int readServeOptions(const Arguments& args, ServerOptions& options, int& statementSeconds) {
  if (!args.words.empty()) return usage();
  if (auto it = args.options.find("--listen"); it != args.options.end()) {
    const std::string& listen = it->second;
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) return fail("--listen takes HOST:PORT");
    options.host = listen.substr(0, colon);
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
      options.host = options.host.substr(1, options.host.size() - 2);
    char* end = nullptr;
    const long port = std::strtol(listen.c_str() + colon + 1, &end, 10);
    if (!end || *end != '\0' || port < 0 || port > 65535) return fail("--listen takes HOST:PORT");
    options.port = static_cast<int>(port);
  }
  if (auto it = args.options.find("--tls-cert"); it != args.options.end()) options.tlsCertificate = it->second;
  if (auto it = args.options.find("--tls-key"); it != args.options.end()) options.tlsKey = it->second;
  if (auto it = args.options.find("--threads"); it != args.options.end()) options.threads = std::atoi(it->second.c_str());
  if (options.threads < 1 || options.threads > 1024) return fail("--threads takes 1 to 1024");
  if (auto it = args.options.find("--header-seconds"); it != args.options.end())
    options.headerSeconds = std::atoi(it->second.c_str());
  if (options.headerSeconds < 1 || options.headerSeconds > 3600) return fail("--header-seconds takes 1 to 3600");
  if (auto it = args.options.find("--keep-alive-seconds"); it != args.options.end())
    options.keepAliveSeconds = std::atoi(it->second.c_str());
  if (options.keepAliveSeconds < 1 || options.keepAliveSeconds > 3600)
    return fail("--keep-alive-seconds takes 1 to 3600");
  if (auto it = args.options.find("--max-connections"); it != args.options.end())
    options.maxConnections = std::atoi(it->second.c_str());
  if (options.maxConnections < 1 || options.maxConnections > 1000000) return fail("--max-connections takes 1 to 1000000");
  if (auto it = args.options.find("--max-connections-per-address"); it != args.options.end())
    options.maxConnectionsPerAddress = std::atoi(it->second.c_str());
  if (options.maxConnectionsPerAddress < 1 || options.maxConnectionsPerAddress > 1000000)
    return fail("--max-connections-per-address takes 1 to 1000000");
  if (auto it = args.options.find("--upload-folder"); it != args.options.end()) options.uploadFolder = it->second;
  if (auto it = args.options.find("--max-requests-per-account"); it != args.options.end())
    options.maxRequestsPerAccount = std::atoi(it->second.c_str());
  if (options.maxRequestsPerAccount < 1 || options.maxRequestsPerAccount > 100000)
    return fail("--max-requests-per-account takes 1 to 100000");
  if (auto it = args.options.find("--max-lookups-waiting"); it != args.options.end())
    options.maxLookupsWaiting = std::atoi(it->second.c_str());
  if (options.maxLookupsWaiting < 1 || options.maxLookupsWaiting > 1000000)
    return fail("--max-lookups-waiting takes 1 to 1000000");
  if (auto it = args.options.find("--max-answer-bytes"); it != args.options.end()) {
    char* end = nullptr;
    options.maxAnswerBytesInFlight = std::strtoll(it->second.c_str(), &end, 10);
    if (!end || *end != '\0' || options.maxAnswerBytesInFlight < (1 << 20))
      return fail("--max-answer-bytes takes a number of at least 1048576");
  }
  if (auto it = args.options.find("--trusted-proxies"); it != args.options.end()) {
    auto proxies = TrustedProxies::parse(it->second);
    if (!proxies) return fail("--trusted-proxies takes addresses and ADDRESS/BITS networks, separated by commas");
    options.trustedProxies = std::move(*proxies);
  }
  // The pace every body, upload, answer and download must keep: slower
  // links than the default's need a lower rate or a longer window.
  if (auto it = args.options.find("--min-transfer-rate"); it != args.options.end()) {
    char* end = nullptr;
    options.minTransferBytesPerSecond = std::strtoll(it->second.c_str(), &end, 10);
    if (!end || *end != '\0' || options.minTransferBytesPerSecond < 1024 ||
        options.minTransferBytesPerSecond > (int64_t{1} << 30))
      return fail("--min-transfer-rate takes 1024 to 1073741824 (bytes a second)");
  }
  if (auto it = args.options.find("--transfer-window-seconds"); it != args.options.end())
    options.transferWindowSeconds = std::atoi(it->second.c_str());
  if (options.transferWindowSeconds < 1 || options.transferWindowSeconds > 600)
    return fail("--transfer-window-seconds takes 1 to 600");
  int connections = 16;
  if (auto it = args.options.find("--db-connections"); it != args.options.end()) connections = std::atoi(it->second.c_str());
  if (connections < 1 || connections > 1024) return fail("--db-connections takes 1 to 1024");
  options.dbConnections = connections;
  statementSeconds = kDefaultStatementSeconds;
  if (auto it = args.options.find("--statement-seconds"); it != args.options.end())
    statementSeconds = std::atoi(it->second.c_str());
  if (statementSeconds < 1 || statementSeconds > 3600) return fail("--statement-seconds takes 1 to 3600");
  return 0;
}

// Descriptors: a connection's socket, and an upload's file while it
// comes; the table admits up to four times --max-connections (newcomers
// read before they are placed, and connections leaving), and uploads come
// on at most as many connections as it holds. Beside them: the database's
// connections, and a reserve for the listener, the log, the I/O loops'
// own descriptors and the rest.
constexpr int64_t kDescriptorsPerConnection = 5;
constexpr int64_t kReservedDescriptors = 64;
// A table smaller than this serves too few to be worth starting.
constexpr int64_t kFewestConnections = 16;

int64_t descriptorsNeeded(const ServerOptions& options) {
  return kDescriptorsPerConnection * options.maxConnections + options.dbConnections + kReservedDescriptors;
}

std::string limitText(rlim_t limit) {
  return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(static_cast<uint64_t>(limit));
}

// Raises the soft descriptor limit to the hard one, and sizes the table
// to it: a --max-connections given that does not fit refuses to start,
// the default one shrinks to what fits (said in the log). 0, or the exit
// code of a refusal (said on stderr).
int fitDescriptors(ServerOptions& options, bool connectionsGiven) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return fail(std::string("cannot read the file descriptor limit: ") + std::strerror(errno));
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const int64_t have = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > uint64_t{INT64_MAX}
                           ? std::numeric_limits<int64_t>::max()
                           : static_cast<int64_t>(limit.rlim_cur);
  const int64_t needed = descriptorsNeeded(options);
  if (needed <= have) return 0;
  const int64_t fits = std::max<int64_t>(0, (have - options.dbConnections - kReservedDescriptors) /
                                                kDescriptorsPerConnection);
  const std::string why = "the file descriptor limit is " + std::to_string(have) + " (hard limit " +
                          limitText(limit.rlim_max) + "), and --max-connections " +
                          std::to_string(options.maxConnections) + " needs " + std::to_string(needed) + " (" +
                          std::to_string(kDescriptorsPerConnection) + " a connection, " +
                          std::to_string(options.dbConnections) + " for the database, " +
                          std::to_string(kReservedDescriptors) + " beside)";
  if (connectionsGiven || fits < kFewestConnections)
    return fail(why + ": raise the limit (LimitNOFILE= in the service's systemd unit, or ulimit -n) or give " +
                (fits < kFewestConnections ? "fewer --db-connections (at least " +
                                                 std::to_string(kFewestConnections) + " connections are needed)"
                                           : "--max-connections " + std::to_string(fits) + " or fewer"));
  writeLogLine(std::cerr, "zanvo-cloudd: " + why + ": serving " + std::to_string(fits) +
                              " connections; raise LimitNOFILE= in the service's systemd unit (or ulimit -n) for more");
  options.maxConnections = static_cast<int>(fits);
  return 0;
}

// Uploads arrive in a folder of this server's own; what killed servers
// left goes first.
CloudResult<UploadFolder> makeUploadFolder(const std::string& given) {
  const std::string uploadParent = given.empty() ? std::filesystem::temp_directory_path().string() : given;
  if (const int stale = removeStaleUploads(uploadParent); stale > 0)
    std::cerr << "zanvo-cloudd: removed " << stale << " uploads that stopped servers left in " << uploadParent << "\n";
  return UploadFolder::make(uploadParent);
}

// Buffers of 128 KiB and more (bodies, pages, pieces of assets) are mapped
// for themselves and go back to the system when freed. Left to itself,
// glibc raises this threshold after the first such buffers and keeps the
// later ones in its heaps: a few dozen wide bodies left 1.7 GB held.
void returnBigBuffersToTheSystem() { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// Signals go to the thread that waits for them, not to the workers: the
// set that thread waits on.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return signals;
}

// The store and the pool of connections it works on.
struct Database {
  std::unique_ptr<PgPool> pool;
  std::unique_ptr<PgCloudStore> store;
};

// Whether a start-up statement that failed so may pass when tried again:
// the database starting, restarting or too busy, a statement out of time,
// a lock not had. A refusal (a role, a password, a schema) will not.
bool mayPassLater(const PgError& e) {
  const std::string& state = e.sqlstate();
  if (state.empty()) {
    if (!e.connectionLost()) return false;
    const std::string what = e.what();
    if (what.find("FATAL:") == std::string::npos) return true;  // no server there yet
    for (const char* busy : {"starting up", "shutting down", "recovery mode", "too many clients", "connection slots"})
      if (what.find(busy) != std::string::npos) return true;
    return false;
  }
  return state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state == "57014" || state == "57P01" ||
         state == "57P02" || state == "57P03" || state == "55P03" || state == "40001" || state == "40P01";
}

// Connects as the service role and reads the settings; nothing when that
// fails (said on stderr) or a stop signal came meanwhile. A failure that
// may pass is tried again after a wait that doubles up to 8 s, for about
// two minutes in all: a server restarted beside a busy database starts
// once the database has time for it, rather than exiting.
std::optional<Database> openDatabase(const std::string& conninfo, int connections, int statementSeconds,
                                     const sigset_t& stopSignals) {
  constexpr auto kGiveUpAfter = std::chrono::seconds(120);
  const auto began = std::chrono::steady_clock::now();
  auto wait = std::chrono::milliseconds(250);
  for (;;) {
    Database database;
    try {
      database.pool = std::make_unique<PgPool>(conninfo, connections, storeSessionSetup(statementSeconds));
      {
        auto connection = database.pool->acquire();
        if (auto problem = servingRoleProblem(*connection)) {
          fail(*problem);
          return std::nullopt;
        }
      }
      database.store = std::make_unique<PgCloudStore>(*database.pool);
      return database;
    } catch (const PgError& e) {
      const std::string state = e.sqlstate().empty() ? "" : " (" + e.sqlstate() + ")";
      if (!mayPassLater(e) || std::chrono::steady_clock::now() - began + wait > kGiveUpAfter) {
        fail(std::string(e.what()) + state);
        return std::nullopt;
      }
      writeLogLine(std::cerr, "zanvo-cloudd: starting: " + std::string(e.what()) + state + "; trying again in " +
                                  std::to_string(wait.count()) + " ms");
    }
    const timespec pause{static_cast<time_t>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1000000};
    if (sigtimedwait(&stopSignals, nullptr, &pause) > 0) {
      writeLogLine(std::cerr, "zanvo-cloudd: stopped before it started");
      return std::nullopt;
    }
    wait = std::min(wait * 2, std::chrono::milliseconds(8000));
  }
}

void sayListening(const ServerOptions& options, int port) {
  const bool tls = !options.tlsCertificate.empty();
  const std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  std::printf("zanvo-cloudd: listening on %s://%s:%d\n", tls ? "https" : "http", host.c_str(), port);
  std::fflush(stdout);
}

// Whether the server is to end, for the threads beside it.
class Ending {
 public:
  // Marks it; false when it was marked before.
  bool mark() {
    {
      MutexLock lock(mu_);
      if (marked_) return false;
      marked_ = true;
    }
    cv_.notifyAll();
    return true;
  }
  // Waits at most `limit` for the mark; whether it is there.
  bool waitFor(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MutexLock lock(mu_);
    while (!marked_ && cv_.waitUntil(mu_, deadline)) {
    }
    return marked_;
  }

 private:
  Mutex mu_;
  CondVar cv_;
  bool marked_ GUARDED_BY(mu_) = false;
};

// SIGTERM or SIGINT ends the server.
std::thread endOnSignal(sigset_t signals, CloudServer& server, Ending& ending) {
  return std::thread([signals, &server, &ending] {
    int signal = 0;
    sigwait(&signals, &signal);
    ending.mark();
    server.stop();
  });
}

// Unlinked assets and expired uploads go at start and every hour.
std::thread collectEveryHour(PgCloudStore& store, Ending& ending) {
  return std::thread([&store, &ending] {
    do {
      auto removed = store.collectAssets(kUploadGraceMillis);
      if (!removed) writeLogLine(std::cerr, "zanvo-cloudd: collecting assets: " + removed.error().message);
    } while (!ending.waitFor(std::chrono::hours(1)));
  });
}

int runServe(const Arguments& args) {
  ServerOptions options;
  int statementSeconds = 0;
  if (const int wrong = readServeOptions(args, options, statementSeconds)) return wrong;
  if (const int refused = fitDescriptors(options, args.options.count("--max-connections") > 0)) return refused;
  auto uploads = makeUploadFolder(options.uploadFolder);
  if (!uploads) return fail(uploads.error().message);
  options.uploadFolder = uploads->path();
  returnBigBuffersToTheSystem();
  const sigset_t signals = blockStopSignals();
  std::optional<Database> database = openDatabase(conninfo(args), options.dbConnections, statementSeconds, signals);
  if (!database) return 1;

  CloudServer server(*database->store, options, std::cerr);
  auto port = server.bind();
  if (!port) return fail(port.error().message);
  sayListening(options, *port);
  Ending ending;
  std::thread waiter = endOnSignal(signals, server, ending);
  std::thread collector = collectEveryHour(*database->store, ending);
  server.run();
  // The server ended on its own: the waiter goes too.
  if (ending.mark()) ::kill(::getpid(), SIGTERM);
  waiter.join();
  collector.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "init") {
    auto args = parse(argc, argv, 2,
                      {"--database", "--moderators", "--forbidden-words", "--max-asset-bytes", "--max-records",
                       "--max-pending-uploads", "--max-pending-bytes", "--max-stored-bytes", "--max-public-records",
                       "--max-public-records-per-day", "--max-public-record-bytes", "--new-token-key"});
    return args ? runInit(*args) : usage();
  }
  if (command == "serve") {
    auto args = parse(argc, argv, 2,
                      {"--database", "--listen", "--tls-cert", "--tls-key", "--threads", "--db-connections",
                       "--header-seconds", "--keep-alive-seconds", "--max-connections",
                       "--max-connections-per-address", "--upload-folder",
                       "--max-requests-per-account", "--max-answer-bytes", "--statement-seconds", "--max-lookups-waiting",
                       "--trusted-proxies", "--min-transfer-rate", "--transfer-window-seconds"});
    return args ? runServe(*args) : usage();
  }
  if (command == "useradd") {
    auto args = parse(argc, argv, 2, {"--database", "--record-name", "--output", "--url"});
    return args ? runUseradd(*args) : usage();
  }
  if (command == "revoke" || command == "rotate") {
    auto args = parse(argc, argv, 2, {"--database", "--output", "--url"});
    return args ? runToken(*args, command == "rotate") : usage();
  }
  return usage();
}
