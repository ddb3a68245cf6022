// CloudServer: the HTTP side of zanvo-cloudd (PROTOCOL.md) on Boost.Beast.
//
// Connections are accepted on a thread of their own and served
// asynchronously by `threads` threads: a thread blocks only while the store
// works on a request read to its end, so a slow or idle socket holds none,
// and requests at the store never hold up accepting. Out of descriptors,
// accepting pauses a moment and the table closes an idle connection of the
// holder holding the most. Connections are counted all together, per
// address and per account (ConnectionTable): when all are taken, or all of
// an address's, the holder holding the most gives way to one holding less
// (fair_share.h): its connection idle longest closes, or its busy one once
// answered; a newcomer is read before it is placed, and answered 503 when
// its own account holds the most; an account at its share is refused. A
// connection from a trusted proxy counts under the client it names. Each request is bounded before it costs anything:
// its head (at most maxHeaderBytes, 431 otherwise; folded lines 400) must
// arrive within headerSeconds of its first byte (crowdedHeaderSeconds when
// the table is crowded). A body, an upload and an answer must keep moving:
// each byte buys 1/minTransferBytesPerSecond of a second, and at most
// transferWindowSeconds may be banked, so a stalled transfer is dropped
// within that window whatever length it announced. An answer's bytes count
// once the client acknowledged them, and a large answer's send queue is
// bounded and charged with it. A token the server did not issue
// (TokenDoor), or one the database refused lately, is refused without a
// lookup; only lookups that fail count against their address and against
// all addresses together, whose next lookups then wait (GuessThrottle);
// tokens that authenticated lately never wait (RecentTokens). After the head it
// checks, in this order: that a POST or PUT has a Content-Length and no
// Transfer-Encoding (411), that the length is within the route's limit
// (413), and the bearer token (401, and the connection closes). An account
// has at most maxRequestsPerAccount requests in work at once (429 beyond).
// A request answered before its body was read to the end closes its
// connection only once the rest of the body it declared came (read and
// dropped on the transfer's pace, or without a length as nginx lingers: 5 s
// between reads, 30 s in all; 16 MiB at most), so that the client reads
// the answer and not a reset.
//
// What requests hold is charged, as it comes, to budgets that all share and
// of which no account takes more than its share (SharedBudget), the last
// quarter of each kept for accounts that hold little (its last eighth for
// a request of an account that holds nothing else), and by the same rule
// a request of the account holding the most ends (a body refused 503, an
// answer cut) for a waiter of one holding less: heads longer than
// their first read, JSON bodies as their bytes arrive and then what parsing
// them takes (measured before any tree is built), an asset's bytes on their
// way into a file of uploadFolder, room for an answer before it is built
// (then, for a listing or a fetch, by the rows the database sent) and the answer while
// it waits for its reader. A request that finds its budget taken waits in
// the budget's queue, holding no thread and reading nothing, at most
// queueSeconds in all its waits together; then 503 with Retry-After. A
// body that alone would pass an account's share gets 413.
//
// Requests at the store: an account has at most a quarter of the database's
// connections (at least one) there at once, and accounts that have one
// there already leave the last quarter of the threads to those that have
// none; the rest wait their turn in arrival order, holding no thread.
//
// One log line a request (time, peer, method, path, status, user,
// milliseconds); no token, hash or body is ever logged.
//
// Thread-safety: run() blocks on the calling thread; stop() may be called
// from any thread.
#ifndef ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_
#define ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_

#include <memory>
#include <ostream>
#include <string>

#include "cloud/cloud_error.h"
#include "cloud/server/pg_store.h"
#include "cloud/server/trusted_proxies.h"

namespace zanvo {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8742;  // 0: any free port
  std::string tlsCertificate;  // PEM files; both or neither
  std::string tlsKey;
  int threads = 32;  // more would wait for the database's connections anyway
  int dbConnections = 16;  // the store's pool: an account's share of the store follows it
  // When full, the holder holding the most gives way to a newcomer holding
  // less (ConnectionTable). An account holds at most its share
  // (accountSharePercent) of them.
  int maxConnections = 4096;
  int maxConnectionsPerAddress = 64;
  int crowdedHeaderSeconds = 1;       // first byte to last header when 3/4 full
  int listenBacklog = 0;  // 0: twice maxConnections (at least 511), as net.core.somaxconn allows
  int keepAliveSeconds = 2;   // idle time before a kept-alive connection closes
  int headerSeconds = 10;     // from a request's first byte to its last header
  // A transfer slower than this over the window is dropped.
  int64_t minTransferBytesPerSecond = 32 * 1024;
  int transferWindowSeconds = 10;
  int queueSeconds = 10;  // the longest a request waits for budgets, all its waits together
  int64_t maxHeaderBytes = 16 * 1024;
  int64_t maxHeadBytesInFlight = 16 << 20;  // heads beyond their first KiB
  int64_t maxJsonBytes = 2 << 20;
  int64_t maxJsonBytesInFlight = 64 << 20;  // bodies and reading them
  int maxRequestsPerAccount = 32;  // at once on this server; beyond, 429
  // Token lookups waiting for the database's lookup connections; when full,
  // the holder waiting the most gives way (503).
  int maxLookupsWaiting = 1024;
  // Answers being built, and held until their clients read them (an asset
  // download holds one piece); beyond, 503. Answers up to smallAnswerBytes
  // always go.
  int64_t maxAnswerBytesInFlight = 64 << 20;
  int64_t smallAnswerBytes = 16 << 10;
  int64_t maxUploadBytesInFlight = int64_t{1} << 30;  // uploads being received
  // The most of each budget above that one account (one address, for
  // heads) may hold; a budget of 16 MiB or less is all one account's.
  int accountSharePercent = 25;
  std::string uploadFolder;  // empty: the system's temporary folder
  // Proxies whose X-Forwarded-For names the client (see TrustedProxies).
  TrustedProxies trustedProxies;
};

// The listen queue's length for `options` (listenBacklog, or sized to the
// connection table).
int listenBacklog(const ServerOptions& options);

// Whether `host` names a loopback address.
bool isLoopbackHost(const std::string& host);

class CloudServer {
 public:
  CloudServer(PgCloudStore& store, ServerOptions options, std::ostream& log);
  ~CloudServer();

  // Binds the address; the port it got. Plain HTTP only on loopback.
  CloudResult<int> bind();
  // Serves until stop().
  void run();
  void stop();

  struct Impl;  // the connections' code reaches it too

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CLOUD_SERVER_H_
