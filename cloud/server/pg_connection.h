// A small layer over libpq for zanvo-cloudd: connections, statements with
// parameters (always sent apart from the SQL text), results, a pool, and
// transactions that name the caller for the row-level security policies.
//
// Thread-safety: a PgConnection, its results and transactions belong to one
// thread at a time; PgPool may be used from any thread.
#ifndef ZANVO_CLOUD_SERVER_PG_CONNECTION_H_
#define ZANVO_CLOUD_SERVER_PG_CONNECTION_H_

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

struct pg_conn;
struct pg_result;

namespace zanvo {

// A failed statement or connection. sqlstate is empty when the server was
// not reached (then connectionLost() is true).
class PgError : public std::runtime_error {
 public:
  PgError(std::string sqlstate, const std::string& message, bool connectionLost = false)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)), connectionLost_(connectionLost) {}
  const std::string& sqlstate() const { return sqlstate_; }
  bool connectionLost() const { return connectionLost_; }

 private:
  std::string sqlstate_;
  bool connectionLost_;
};

struct PgParam {
  std::optional<std::string_view> value;  // none: NULL
  bool binary = false;
  PgParam(std::string_view text) : value(text) {}
  PgParam(const std::string& text) : value(text) {}
  PgParam(const char* text) : value(std::string_view(text)) {}
  PgParam(std::nullopt_t) {}
  static PgParam bytes(std::string_view data) {
    PgParam param(data);
    param.binary = true;
    return param;
  }
};

class PgResult {
 public:
  explicit PgResult(pg_result* result) : result_(result) {}
  ~PgResult();
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  int rows() const;
  // Rows that an INSERT, UPDATE or DELETE touched.
  int64_t affected() const;
  bool isNull(int row, int column) const;
  std::string_view text(int row, int column) const;
  int64_t integer(int row, int column) const;
  // The memory the result holds.
  int64_t bytes() const;

 private:
  pg_result* result_;
};

class PgConnection {
 public:
  // Throws PgError when the server cannot be reached.
  explicit PgConnection(const std::string& conninfo);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // One statement; text results unless `binaryResults`. Throws PgError.
  PgResult exec(std::string_view sql, const std::vector<PgParam>& params = {}, bool binaryResults = false);
  // Several statements without parameters (schema scripts).
  void execScript(std::string_view sql);
  // Whether the connection still stands; reads what waits on it without
  // blocking.
  bool healthy();
  // Reconnects a connection that broke.
  void reset();

 private:
  [[noreturn]] void fail(pg_result* result);
  pg_conn* conn_ = nullptr;
};

// A fixed number of connections, lent one at a time. Each is set up with
// `sessionSetup` (statements without parameters) when it connects and after
// it reconnects. An eighth of them (at least one, of a pool of two or more)
// serve token lookups only (acquireLookup): lookups never wait for a
// connection behind an account's work, nor take one from it. A lease for
// an account waits while that account holds a quarter of the pool, or its
// part of the rest split among the accounts that hold or ask for one (at
// least one); a lease for long work (an asset's bytes) waits while half of
// the pool (at least one) is out for long work. So one account, a few busy
// accounts or large uploads always leave connections for everyone's small
// requests. A freed connection goes to the waiter of no account (a sweep)
// first, then to the waiter whose account holds the fewest, the oldest of
// those first. A pool of one connection lends it for lookups too, as work
// of no account.
class PgPool {
 public:
  class Lease {
   public:
    Lease(PgPool& pool, std::unique_ptr<PgConnection> connection, std::string account, bool longWork,
          bool lookup = false)
        : pool_(&pool), connection_(std::move(connection)), account_(std::move(account)), longWork_(longWork),
          lookup_(lookup) {}
    ~Lease();
    Lease(Lease&&) = default;
    PgConnection& operator*() { return *connection_; }
    PgConnection* operator->() { return connection_.get(); }

   private:
    PgPool* pool_;
    std::unique_ptr<PgConnection> connection_;
    std::string account_;
    bool longWork_;
    bool lookup_;
  };

  // Connects `size` connections; throws PgError when the first fails.
  PgPool(std::string conninfo, int size, std::string sessionSetup = {});
  // A connection for work of no account (sweeps, start-up).
  Lease acquire();
  // One of the lookup connections; waits while all are lent.
  Lease acquireLookup();
  // How many connections serve only lookups (none in a pool of one).
  int lookupConnections() const { return lookups_; }
  // A connection for `account`'s work; `longWork` for work that holds it
  // long. Throws PgError when it cannot set up a connection that broke.
  Lease acquire(std::string_view account, bool longWork = false);

 private:
  friend class Lease;
  // One acquire() waiting; handed a connection by the one that frees it.
  // Its connection is written and read under the pool's mu_.
  struct Waiter {
    const std::string* account;
    bool longWork;
    CondVar handed;
    std::unique_ptr<PgConnection> connection;
  };
  void giveBack(std::unique_ptr<PgConnection> connection, const std::string& account, bool longWork);
  void giveBackLookup(std::unique_ptr<PgConnection> connection);
  // A connection lent, reconnected first when the server went away.
  Lease ready(Lease lease);
  int heldBy(const std::string& account) const REQUIRES(mu_);
  bool mayTake(const std::string& account, bool longWork) const REQUIRES(mu_);
  void take(const std::string& account, bool longWork) REQUIRES(mu_);
  void handOut() REQUIRES(mu_);

  std::string conninfo_;
  std::string sessionSetup_;
  const int perAccountShare_;
  const int accountsShare_;  // all accounts' leases together
  const int longWorkShare_;
  const int lookups_;
  Mutex mu_;
  std::vector<std::unique_ptr<PgConnection>> idle_ GUARDED_BY(mu_);
  std::vector<std::unique_ptr<PgConnection>> lookupIdle_ GUARDED_BY(mu_);
  CondVar lookupFreed_;
  std::list<Waiter*> waiters_ GUARDED_BY(mu_);  // oldest first
  std::unordered_map<std::string, int> perAccount_ GUARDED_BY(mu_);  // leases out, by account
  int accountsOut_ GUARDED_BY(mu_) = 0;
  int longWorkOut_ GUARDED_BY(mu_) = 0;
};

// BEGIN with app.uid set to the caller for this transaction only; ROLLBACK
// unless commit() ran.
class PgTransaction {
 public:
  PgTransaction(PgConnection& connection, std::string_view caller, bool readOnly = false);
  ~PgTransaction();
  void commit();

 private:
  PgConnection& connection_;
  bool done_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_PG_CONNECTION_H_
