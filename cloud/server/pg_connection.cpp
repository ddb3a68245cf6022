#include "cloud/server/pg_connection.h"

#include <poll.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace zanvo {

PgResult::~PgResult() { PQclear(result_); }

int PgResult::rows() const { return PQntuples(result_); }

int64_t PgResult::affected() const {
  const char* text = PQcmdTuples(result_);
  return text && *text ? std::strtoll(text, nullptr, 10) : 0;
}

bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

std::string_view PgResult::text(int row, int column) const {
  return std::string_view(PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column)));
}

int64_t PgResult::bytes() const { return result_ ? static_cast<int64_t>(PQresultMemorySize(result_)) : 0; }

int64_t PgResult::integer(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }

PgConnection::PgConnection(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("", "cannot connect to PostgreSQL: " + message, true);
  }
  // Notices (such as "relation already exists, skipping") are not for the log.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::healthy() {
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  // An idle session hears nothing from the server (no LISTEN here): anything
  // to read is its last words (a restart ends every session) or the end of
  // the stream. libpq may read the words and still call the session good
  // until the next read finds the end, so the socket itself is asked.
  pollfd fd{PQsocket(conn_), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 0;
}

void PgConnection::reset() { PQreset(conn_); }

void PgConnection::fail(pg_result* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
  if (message.empty()) message = PQerrorMessage(conn_);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const bool lost = PQstatus(conn_) != CONNECTION_OK;
  std::string sqlstate = state ? state : "";
  PQclear(result);
  throw PgError(std::move(sqlstate), message, lost);
}

PgResult PgConnection::exec(std::string_view sql, const std::vector<PgParam>& params, bool binaryResults) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  std::vector<std::string> terminated;  // text parameters need a final NUL
  terminated.reserve(params.size());
  for (const PgParam& param : params) {
    if (!param.value) {
      values.push_back(nullptr);
      lengths.push_back(0);
      formats.push_back(0);
    } else if (param.binary) {
      values.push_back(param.value->data());
      lengths.push_back(static_cast<int>(param.value->size()));
      formats.push_back(1);
    } else {
      terminated.emplace_back(*param.value);
      values.push_back(terminated.back().c_str());
      lengths.push_back(0);
      formats.push_back(0);
    }
  }
  const std::string text(sql);
  pg_result* result = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                   lengths.data(), formats.data(), binaryResults ? 1 : 0);
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result);
  return PgResult(result);
}

void PgConnection::execScript(std::string_view sql) {
  const std::string text(sql);
  pg_result* result = PQexec(conn_, text.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result);
  PQclear(result);
}

PgPool::PgPool(std::string conninfo, int size, std::string sessionSetup)
    : conninfo_(std::move(conninfo)), sessionSetup_(std::move(sessionSetup)),
      perAccountShare_(std::max(1, size / 4)), accountsShare_(size >= 2 ? size - std::max(1, size / 8) : size),
      longWorkShare_(std::max(1, size / 2)), lookups_(size >= 2 ? std::max(1, size / 8) : 0) {
  MutexLock lock(mu_);
  for (int i = 0; i < size; ++i) {
    auto& idle = i < lookups_ ? lookupIdle_ : idle_;
    idle.push_back(std::make_unique<PgConnection>(conninfo_));
    if (!sessionSetup_.empty()) idle.back()->execScript(sessionSetup_);
  }
}

PgPool::Lease PgPool::acquire() { return acquire({}, false); }

PgPool::Lease PgPool::acquireLookup() {
  if (lookups_ == 0) return acquire();
  std::unique_ptr<PgConnection> connection;
  {
    MutexLock lock(mu_);
    while (lookupIdle_.empty()) lookupFreed_.wait(mu_);
    connection = std::move(lookupIdle_.back());
    lookupIdle_.pop_back();
  }
  return ready(Lease(*this, std::move(connection), {}, false, true));
}

void PgPool::giveBackLookup(std::unique_ptr<PgConnection> connection) {
  {
    MutexLock lock(mu_);
    lookupIdle_.push_back(std::move(connection));
  }
  lookupFreed_.notifyOne();
}

PgPool::Lease PgPool::ready(Lease lease) {
  // The server may have restarted since: reconnect once before use.
  if (!lease->healthy()) {
    lease->reset();
    if (!sessionSetup_.empty()) lease->execScript(sessionSetup_);
  }
  return lease;
}

int PgPool::heldBy(const std::string& account) const {
  auto it = perAccount_.find(account);
  return it == perAccount_.end() ? 0 : it->second;
}

// An account's share follows how many accounts hold or ask for a
// connection: a few busy accounts leave some for one more.
bool PgPool::mayTake(const std::string& account, bool longWork) const {
  if (longWork && longWorkOut_ >= longWorkShare_) return false;
  if (account.empty()) return true;
  if (accountsOut_ >= accountsShare_) return false;
  std::unordered_set<std::string_view> asking = {account};
  for (const auto& [holder, count] : perAccount_) asking.insert(holder);
  for (const Waiter* waiter : waiters_)
    if (!waiter->account->empty()) asking.insert(*waiter->account);
  const int share = std::max(1, std::min<int>(perAccountShare_, accountsShare_ / static_cast<int>(asking.size())));
  return heldBy(account) < share;
}

void PgPool::take(const std::string& account, bool longWork) {
  if (!account.empty()) {
    ++perAccount_[account];
    ++accountsOut_;
  }
  if (longWork) ++longWorkOut_;
}

// Idle connections go to waiters that may take one: of no account first,
// then of the account that holds the fewest, oldest first among equals.
void PgPool::handOut() {
  while (!idle_.empty()) {
    auto chosen = waiters_.end();
    int fewest = 0;
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      const Waiter& waiter = **it;
      if (!mayTake(*waiter.account, waiter.longWork)) continue;
      const int held = waiter.account->empty() ? -1 : heldBy(*waiter.account);
      if (chosen == waiters_.end() || held < fewest) {
        chosen = it;
        fewest = held;
      }
    }
    if (chosen == waiters_.end()) return;
    Waiter& waiter = **chosen;
    take(*waiter.account, waiter.longWork);
    waiter.connection = std::move(idle_.back());
    idle_.pop_back();
    waiter.handed.notifyOne();
    waiters_.erase(chosen);
  }
}

PgPool::Lease PgPool::acquire(std::string_view account, bool longWork) {
  const std::string who(account);
  std::unique_ptr<PgConnection> connection;
  {
    MutexLock lock(mu_);
    if (waiters_.empty() && !idle_.empty() && mayTake(who, longWork)) {
      take(who, longWork);
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      Waiter waiter{&who, longWork, {}, nullptr};
      waiters_.push_back(&waiter);
      handOut();  // others before it may be held back by their shares
      while (waiter.connection == nullptr) waiter.handed.wait(mu_);
      connection = std::move(waiter.connection);
    }
  }
  // From here the lease gives the connection back whatever happens.
  return ready(Lease(*this, std::move(connection), who, longWork));
}

void PgPool::giveBack(std::unique_ptr<PgConnection> connection, const std::string& account, bool longWork) {
  MutexLock lock(mu_);
  idle_.push_back(std::move(connection));
  if (!account.empty()) {
    auto it = perAccount_.find(account);
    if (it != perAccount_.end() && --it->second <= 0) perAccount_.erase(it);
    --accountsOut_;
  }
  if (longWork) --longWorkOut_;
  handOut();
}

PgPool::Lease::~Lease() {
  if (!pool_ || !connection_) return;
  if (lookup_) {
    pool_->giveBackLookup(std::move(connection_));
  } else {
    pool_->giveBack(std::move(connection_), account_, longWork_);
  }
}

PgTransaction::PgTransaction(PgConnection& connection, std::string_view caller, bool readOnly)
    : connection_(connection) {
  const std::string_view begin = readOnly ? "BEGIN READ ONLY" : "BEGIN";
  // A user record name ("_" and hex digits) needs no quoting: then BEGIN and
  // the caller go in one round trip, which every request pays.
  const bool plain = caller.find_first_not_of("_0123456789abcdef") == std::string_view::npos;
  try {
    if (plain) {
      connection_.execScript(std::string(begin) + "; SELECT set_config('app.uid', '" + std::string(caller) + "', true)");
    } else {
      connection_.exec(begin);
      connection_.exec("SELECT set_config('app.uid', $1, true)", {PgParam(caller)});
    }
  } catch (...) {
    try {
      connection_.exec("ROLLBACK");
    } catch (const PgError&) {
    }
    throw;
  }
}

PgTransaction::~PgTransaction() {
  if (done_) return;
  try {
    connection_.exec("ROLLBACK");
  } catch (const PgError&) {
    // A lost connection has nothing to roll back.
  }
}

void PgTransaction::commit() {
  connection_.exec("COMMIT");
  done_ = true;
}

}  // namespace zanvo
