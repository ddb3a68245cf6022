// CloudServer::Impl: what all of zanvo-cloudd's connections share (the
// options, the store, the connection table, the budgets, the store's
// turns, the I/O context). The server (cloud_server.cpp) makes it and
// accepts connections; each connection (server_session.cpp) draws on it.
//
// Thread-safety: the options, the store reference and the TLS context are
// set before run() and only read after; the table, the budgets and the
// turns are safe from any thread, as their own headers say.
#ifndef ZANVO_CLOUD_SERVER_CLOUD_SERVER_IMPL_H_
#define ZANVO_CLOUD_SERVER_CLOUD_SERVER_IMPL_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "cloud/server/cloud_server.h"
#include "cloud/server/connection_table.h"
#include "cloud/server/guess_throttle.h"
#include "cloud/server/log_line.h"
#include "cloud/server/pg_store.h"
#include "cloud/server/recent_tokens.h"
#include "cloud/server/shared_budget.h"
#include "cloud/server/store_turns.h"
#include "cloud/server/token_lookups.h"
#include "cloud/server/token_tags.h"

namespace zanvo {

struct CloudServer::Impl {
  PgCloudStore& store;
  ServerOptions options;
  std::ostream& log;
  ConnectionTable table;
  // What requests hold in memory or on disk, each budget shared by all and
  // split so that no account (no address, for heads) takes all of it.
  SharedBudget headBytes;    // heads beyond a connection's first read, by address
  SharedBudget jsonBytes;    // JSON bodies as they arrive, and their trees
  SharedBudget answerBytes;  // answers being built or waiting for readers
  SharedBudget uploadBytes;  // uploads on their way into the upload folder
  std::atomic<bool> trimWanted{false};
  // Each account's requests in work, and which of them are at the store.
  StoreTurns turns;
  // Tokens the server did not issue are refused without a lookup.
  const TokenDoor door;
  // Lookups that failed: 16, then 8 a second, for an address, and 64, then
  // 64 a second, for all addresses together, before the next lookup waits
  // (at most 4 s). A lookup that did not fail costs nothing, and tokens
  // that authenticated lately never wait.
  GuessThrottle guesses{16, 8, std::chrono::seconds(4), 64, 64};
  RecentTokens recentTokens{4096};
  // Tokens the database refused lately: refused again without a lookup.
  RecentTokens refusedTokens{4096};
  std::optional<boost::asio::ssl::context> tls;
  boost::asio::io_context io;
  // Accepting has a thread of its own, so that requests that hold every
  // I/O thread (at the store) never leave new connections in the kernel's
  // queue: each is admitted to the table at once, and read when a thread
  // is free.
  boost::asio::io_context acceptIo{1};
  boost::asio::ip::tcp::acceptor acceptor{acceptIo};
  // Waits before accepting again when the process is out of descriptors.
  boost::asio::steady_timer acceptPause{acceptIo};
  // Out of descriptors: how often since the log last said so, and when it
  // did (accepting's thread only).
  int descriptorShortages = 0;
  std::optional<std::chrono::steady_clock::time_point> shortageSaid;
  // New connections that found a pool at its bound, held a moment (on
  // accepting's thread) while the I/O threads finish with connections that
  // are leaving, rather than closed unread at once.
  struct Held {
    boost::asio::ip::tcp::socket socket;
    std::string address;
    bool proxied;
    std::chrono::steady_clock::time_point since;
  };
  std::deque<Held> held;
  boost::asio::steady_timer heldTimer{acceptIo};
  // Token lookups, on the pool's lookup connections, off the I/O threads.
  // After io: it goes first, with what waits in it.
  TokenLookups lookups;

  // An account's share of a budget; a small budget is all one account's,
  // or no request could take what it needs.
  static int64_t shareOf(const ServerOptions& o, int64_t limit) {
    return std::max(limit * o.accountSharePercent / 100, std::min<int64_t>(limit, 16 << 20));
  }
  // A budget whose last quarter goes only to accounts that hold at most a
  // quarter of that once they took it, and the last eighth of it only to a
  // request of an account that holds nothing else (its first listing, fetch
  // or small download); one that is all one account's keeps none.
  static SharedBudget budgetOf(const ServerOptions& o, int64_t limit) {
    const int64_t share = shareOf(o, limit);
    return share < limit ? SharedBudget(limit, share, limit / 4, limit / 16, limit / 8) : SharedBudget(limit, share);
  }

  Impl(PgCloudStore& s, ServerOptions o, std::ostream& l)
      : store(s), options(std::move(o)), log(l),
        table(options.maxConnections, options.maxConnectionsPerAddress,
              std::max(1, static_cast<int>(int64_t{options.maxConnections} * options.accountSharePercent / 100))),
        headBytes(budgetOf(options, options.maxHeadBytesInFlight)),
        jsonBytes(budgetOf(options, options.maxJsonBytesInFlight)),
        answerBytes(budgetOf(options, options.maxAnswerBytesInFlight)),
        uploadBytes(budgetOf(options, options.maxUploadBytesInFlight)),
        // An account's requests at the store at once; beyond the last
        // quarter of the threads, only accounts with none there go in.
        turns(options.maxRequestsPerAccount,
              std::max(1, std::min(options.threads * options.accountSharePercent / 100,
                                   options.dbConnections * options.accountSharePercent / 100)),
              std::max(1, options.threads - std::max(1, options.threads / 4))),
        door(s.tokenKey(), s.untaggedTokenPrefixes()),
        io(std::max(1, options.threads)),
        lookups(s.lookupConnections(), static_cast<size_t>(std::max(1, options.maxLookupsWaiting))) {}

  void accept();
  // Admits the accepted `socket` from `address` and starts its session, or
  // closes it unread when the table refuses it.
  void admit(boost::asio::ip::tcp::socket socket, const std::string& address, bool proxied);
  // Admits what is held once its pool is below the bound, or once it
  // waited its time.
  void admitHeld();
  // The process has no descriptor for the next connection: an idle
  // connection of the holder holding the most closes, and accepting waits
  // a moment rather than asking again at once; the log says so at once,
  // then at most once a minute.
  void acceptLater();
  // Gives freed memory back to the system a second after large requests:
  // a few wide bodies would otherwise leave glibc's arenas holding their
  // peak for good.
  void trimLater();

  void logLine(const std::string& peer, const std::string& method, const std::string& path, int status,
               const std::string& caller, std::chrono::steady_clock::time_point start) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    writeLogLine(log, requestLogLine(peer, method, path, status, caller, millis));
  }
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CLOUD_SERVER_IMPL_H_
