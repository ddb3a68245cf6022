/*
 * Exercises the SQLite client and its statement cache on real files and in-memory databases.
 * Fixtures are mostly written through plain sqlite3 connections, closed before the client opens
 * the file, so they owe nothing to the client's settings; a plain connection left open plays
 * another program holding a lock. Threaded tests use gates and polling to bring each thread to a
 * known point before the next step. Several tests touch state of the whole process (umask, working
 * folder, captured stderr, SQLite's auto-extensions, the shared pool), so they rely on running one
 * after another and on putting back what they change.
 */
#include "engine/utils/sqlite_client.h"
#include "engine/utils/sqlite_statement_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/gate.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;
using ::testing::HasSubstr;
using testing::ScratchDir;

// The first column of the first row, or none.
std::optional<std::string> firstValue(SQLiteClient& client, const std::string& sql,
                                      const std::vector<SQLiteArg>& args = {}) {
  // A null cursor, an empty cursor and a NULL value all come back as none here. A test that must
  // tell a refused statement from an empty result calls rawQuery itself.
  auto cursor = client.rawQuery(sql, args);
  if (!cursor || !cursor->moveToFirst()) return std::nullopt;
  return cursor->getString(0);
}

// Reports a failed open but still returns the client, because a fatal ASSERT cannot be used in a
// function that returns a value. The test then goes on with a client that is not open.
std::shared_ptr<SQLiteClient> openClient(const std::string& path, SQLiteOpenMode mode) {
  auto client = getSQLiteClient();
  client->open(path, mode);
  EXPECT_TRUE(client->isOpen()) << path;
  return client;
}

// A database file with one table "t" of 200 rows of 500 bytes, written by a
// connection of its own.
void writeSampleDatabase(const std::string& path) {
  // The ASSERT macros return from this helper alone, so a caller carries on after a failure here.
  // With 4096-byte pages 8 rows fit on a leaf, so the 200 rows spread over about 25 leaf pages,
  // enough to damage one of them and leave the first page whole.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "CREATE TABLE t(x);"
                   "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 200)"
                   " INSERT INTO t SELECT printf('%0500d', i) FROM r;",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // Closing here leaves no lock and no second connection behind when the client opens the file.
  sqlite3_close(db);
}

TEST(SQLiteClientTest, MissingFileReadOnlyStaysClosedReadWriteCreatesIt) {
  ScratchDir dir;
  auto path = dir.file("absent.db");
  auto client = getSQLiteClient();
  EXPECT_EQ(client->path(), std::nullopt);

  client->open(path, SQLiteOpenMode::READ_ONLY);
  EXPECT_FALSE(client->isOpen());
  EXPECT_EQ(client->path(), path);
  EXPECT_EQ(client->rawQuery("SELECT 1", {}), nullptr);
  EXPECT_FALSE(client->execSQL("CREATE TABLE t(x)"));
  // Neither the failed open nor the calls after it may create the file: the read-only flags lack
  // SQLite's create bit, while the read-write ones hold it (0x10006 is 0x10000 + 4 + 2).
  EXPECT_FALSE(std::filesystem::exists(path));

  client->open(path, SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->isOpen());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(firstValue(*client, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(firstValue(*client, "PRAGMA page_size"), "4096");
  // SQLite reports these settings as numbers: synchronous 1 is NORMAL, and temp_store 2 on the
  // next line is MEMORY.
  EXPECT_EQ(firstValue(*client, "PRAGMA synchronous"), "1");
  EXPECT_EQ(firstValue(*client, "PRAGMA temp_store"), "2");
  EXPECT_EQ(firstValue(*client, "PRAGMA cache_size"), "20480");
  EXPECT_EQ(firstValue(*client, "PRAGMA busy_timeout"), "3000");
}

// What the user typed is theirs alone: a database opened for writing, new
// or left with the usual mode by an older version, is 0600 with its
// journal files, under the usual umask.
TEST(SQLiteClientTest, AWrittenDatabaseAndItsJournalsAreTheUsersAlone) {
  // Under 022 a file created in the usual way is readable by group and others (0644), so the 0600
  // expected below can come only from the client. The umask belongs to the process, hence the
  // restore at the end.
  const mode_t umaskBefore = ::umask(022);
  ScratchDir dir;
  const struct {
    const char* name;
    bool older;  // made before, with an empty write-ahead log beside it
  } cases[] = {{"new.db", false}, {"older.db", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    if (c.older) {
      writeSampleDatabase(path);
      // This stream creates the log with the usual mode, so the open has to narrow a journal file
      // that already exists, not just the ones SQLite makes afterwards.
      std::ofstream(path + "-wal").flush();
    }
    auto client = openClient(path, SQLiteOpenMode::READ_WRITE);
    ASSERT_TRUE(client->execSQL("CREATE TABLE IF NOT EXISTS w(x)"));
    ASSERT_TRUE(client->execSQL("INSERT INTO w VALUES (1)"));
    // The log and its -shm companion normally vanish when the last connection closes, so the modes
    // are read while the client is still open and after a write has brought both files into being.
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const auto perms = std::filesystem::status(path + suffix).permissions();
      // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits, so
      // the comparison is with exactly 0600.
      EXPECT_EQ(perms & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << c.name << suffix;
    }
    client->close();
  }
  ::umask(umaskBefore);
}

// SQLite's in-memory and temporary databases have no file: opening them
// for writing makes none in the working folder.
TEST(SQLiteClientTest, InMemoryAndTemporaryDatabasesLeaveNoFile) {
  ScratchDir dir;
  const auto before = std::filesystem::current_path();
  // The working folder is moved into the empty scratch folder, so a name wrongly taken for a
  // relative path would leave a file that the last check finds.
  std::filesystem::current_path(dir.path());
  for (const char* name : {":memory:", ""}) {
    SCOPED_TRACE(name);
    auto client = openClient(name, SQLiteOpenMode::READ_WRITE);
    EXPECT_TRUE(client->execSQL("CREATE TABLE t(x)"));
    EXPECT_TRUE(client->execSQL("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM t"), "1");
    client->close();
  }
  // Put back before the final check, since the folder is shared by the whole process and later
  // tests must not run inside the scratch folder.
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "files left in the working folder";
}

// A connection's page cache may hold 20480 pages (80 MiB), but SQLite's
// heap stays near the soft limit however much of a file is read: the
// caches reuse their pages instead of keeping every page ever read.
TEST(SQLiteClientTest, ReadingABigFileKeepsSQLitesHeapNearTheSoftLimit) {
  ScratchDir dir;
  const std::string path = dir.file("big.db");
  {
    sqlite3* db = nullptr;
    // Four such rows fit on a 4096-byte page, giving about 6000 leaf pages. That is below the
    // 20480 pages the cache may hold, so the cache size alone would let the whole file stay in
    // memory.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // 24,000 rows of 1000 bytes: about 24 MiB of leaf pages.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(x);"
                           "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 24000)"
                           " INSERT INTO t SELECT randomblob(1000) FROM r;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The memory figure checked at the end covers the whole process, so this connection's cache
    // must be gone before then.
    sqlite3_close(db);
  }
  auto client = openClient(path, SQLiteOpenMode::READ_WRITE);
  // A negative argument asks for the current limit without changing it.
  EXPECT_EQ(sqlite3_soft_heap_limit64(-1), BundledSQLiteClientImpl::kSoftHeapLimitBytes);
  // Both connections of the file read it whole: the writer's inside a
  // transaction, the reader's through rawQuery.
  ASSERT_TRUE(client->execSQL("BEGIN"));
  EXPECT_EQ(firstValue(*client, "SELECT sum(length(x)) FROM t"), "24000000");
  ASSERT_TRUE(client->execSQL("COMMIT"));
  EXPECT_EQ(firstValue(*client, "SELECT sum(length(x)) FROM t"), "24000000");
  // The bound is 8 + 2 = 10 MiB. Two caches that each kept the file would hold about 47 MiB, so
  // the margin cannot hide a limit that has no effect.
  EXPECT_LT(sqlite3_memory_used(), BundledSQLiteClientImpl::kSoftHeapLimitBytes + (int64_t{2} << 20));
}

TEST(SQLiteClientTest, ReadOnlyOpenAppliesItsPragmasAndRefusesWrites) {
  ScratchDir dir;
  auto path = dir.file("ro.db");
  writeSampleDatabase(path);
  auto client = openClient(path, SQLiteOpenMode::READ_ONLY);
  EXPECT_EQ(firstValue(*client, "PRAGMA cache_size"), "1000");
  EXPECT_EQ(firstValue(*client, "PRAGMA temp_store"), "2");
  // 512000 bytes are 125 pages of 4096 bytes.
  EXPECT_EQ(firstValue(*client, "PRAGMA mmap_size"), "512000");
  EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM t"), "200");

  ::testing::internal::CaptureStderr();
  // The table exists and the SQL is valid, so the refusal comes from the open mode. The count read
  // afterwards shows that no row was lost.
  EXPECT_FALSE(client->execSQL("DELETE FROM t"));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[SQLite] execSQL failed on " + path));
  EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM t"), "200");
}

TEST(SQLiteClientTest, DamagedFileAndNonDatabaseAreNotOpenedAndNotTouched) {
  ScratchDir dir;
  auto damaged = dir.file("damaged.db");
  writeSampleDatabase(damaged);
  {
    auto bytes = testing::readFile(damaged);
    // Overwrites bytes 8200 to 11199, inside the third page (8192 to 12287), and spares that
    // page's first 8 bytes. The first page with the database header stays intact, so the file
    // still looks like a database and it takes the integrity check to find the damage.
    bytes.replace(2 * 4096 + 8, 3000, std::string(3000, '\xff'));  // inside a table page
    testing::writeFile(damaged, bytes);
  }
  auto text = dir.file("notes.db");
  // Has no SQLite header at all, the other way a file can fail the check.
  testing::writeFile(text, std::string(500, 'x'));

  for (const auto& path : {damaged, text}) {
    for (auto mode : {SQLiteOpenMode::READ_ONLY, SQLiteOpenMode::READ_WRITE}) {
      SCOPED_TRACE(path);
      auto before = testing::readFile(path);
      auto client = getSQLiteClient();
      ::testing::internal::CaptureStderr();
      client->open(path, mode);
      EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("damaged or not a database"));
      EXPECT_FALSE(client->isOpen());
      EXPECT_EQ(client->path(), path);
      EXPECT_EQ(client->rawQuery("SELECT 1", {}), nullptr);
      EXPECT_EQ(testing::readFile(path), before) << "a failed open must not change the file";
    }
  }
}

TEST(SQLiteClientTest, ReopenAndCloseReplaceTheConnection) {
  ScratchDir dir;
  auto client = openClient(dir.file("a.db"), SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE only_in_a(x)"));
  client->open(dir.file("b.db"), SQLiteOpenMode::READ_WRITE);
  EXPECT_EQ(client->path(), dir.file("b.db"));
  // Null means the statement did not prepare: the table lives in a.db alone, so the second open
  // really replaced the first connection.
  EXPECT_EQ(client->rawQuery("SELECT * FROM only_in_a", {}), nullptr);

  // Taken before the close and read after it, which works because the cursor owns copies of its
  // rows and no longer needs the statement.
  auto cursor = client->rawQuery("SELECT 'kept'", {});
  client->close();
  EXPECT_FALSE(client->isOpen());
  EXPECT_EQ(client->path(), std::nullopt);
  EXPECT_EQ(client->rawQuery("SELECT 1", {}), nullptr);
  ASSERT_TRUE(cursor->moveToFirst()) << "a cursor outlives its connection";
  EXPECT_EQ(cursor->getString(0), "kept");
}

TEST(SQLiteClientTest, RowsAreCopiedAsText) {
  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  auto cursor = client->rawQuery("SELECT 1, NULL, 2.5", {});
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->count(), 1);
  EXPECT_EQ(cursor->columnCount(), 3);
  ASSERT_TRUE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getType(0), SQLiteCursor::FIELD_TYPE_STRING);
  EXPECT_EQ(cursor->getType(1), SQLiteCursor::FIELD_TYPE_NULL);
  EXPECT_EQ(cursor->getType(2), SQLiteCursor::FIELD_TYPE_STRING);
  EXPECT_EQ(cursor->getInt(0), 1);
  // The integer getters give 0 for text that is not a whole number instead of cutting it: "2.5"
  // gives 0, not 2, and "2.0" further down gives 0 as well, although its value is integral. Such
  // columns have to be read with getDouble.
  EXPECT_EQ(cursor->getInt(2), 0);
  EXPECT_DOUBLE_EQ(cursor->getDouble(2), 2.5);
  EXPECT_EQ(cursor->getString(0), "1");
  EXPECT_EQ(cursor->getString(1), std::nullopt);
  EXPECT_TRUE(cursor->isNull(1));

  cursor = client->rawQuery("SELECT 2.0 AS Word", {});
  ASSERT_TRUE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getString(0), "2.0");
  EXPECT_EQ(cursor->getInt(0), 0);
  EXPECT_EQ(cursor->getLong(0), 0);
  EXPECT_DOUBLE_EQ(cursor->getDouble(0), 2.0);
  // Column names match by exact case, and -1 stands for no match.
  EXPECT_EQ(cursor->getColumnIndex("word"), -1);
  EXPECT_EQ(cursor->getColumnIndex("Word"), 0);

  // Rowids and integers beyond 32 bits survive.
  ASSERT_TRUE(client->execSQL("CREATE TABLE big(v INTEGER)"));
  // Both values lie outside the 32-bit range (5000000000 is more than 4294967296), so a narrowing
  // anywhere between binding and getLong would change them.
  ASSERT_TRUE(client->execSQL("INSERT INTO big(rowid, v) VALUES (?, ?)",
                              {int64_t{5000000000}, int64_t{-9000000000}}));
  cursor = client->rawQuery("SELECT rowid, v FROM big", {});
  ASSERT_TRUE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getLong(0), 5000000000);
  EXPECT_EQ(cursor->getLong(1), -9000000000);
}

TEST(SQLiteClientTest, ArgumentsBindByKind) {
  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  struct Case {
    SQLiteArg arg;
    const char* type;
    std::optional<std::string> text;
  };
  // The less obvious rows: an empty blob must stay a blob, though SQLite binds a null data pointer
  // as NULL; the quote in "ni'hao" needs no escaping because it is bound as data; int8_t 7 becomes
  // the digit "7", not the character with code 7; and an optional binds as the kind of the value
  // it holds.
  const Case cases[] = {
      {SQLiteArg(), "null", std::nullopt},
      {std::nullopt, "null", std::nullopt},
      {int64_t{1} << 40, "integer", "1099511627776"},
      {int32_t{-3}, "integer", "-3"},
      {2.5, "real", "2.5"},
      {1.5f, "real", "1.5"},
      {"词", "text", "词"},
      {std::string("ni'hao"), "text", "ni'hao"},
      {SQLiteBytes{'a', 'b'}, "blob", "ab"},
      {SQLiteBytes{}, "blob", ""},
      {true, "integer", "1"},
      {false, "integer", "0"},
      {int8_t{7}, "text", "7"},
      {uint16_t{65535}, "text", "65535"},
      {uint32_t{4000000000u}, "text", "4000000000"},
      {std::optional<int32_t>(9), "integer", "9"},
  };
  for (const auto& c : cases) {
    // Both columns name ?1, so one argument supplies the type SQLite stored and the text that
    // comes back.
    auto cursor = client->rawQuery("SELECT typeof(?1), ?1", {c.arg});
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(cursor->moveToFirst());
    EXPECT_EQ(cursor->getString(0), c.type) << c.text.value_or("<none>");
    EXPECT_EQ(cursor->getString(1), c.text);
  }
  // Parameters without a value stay NULL.
  EXPECT_EQ(firstValue(*client, "SELECT typeof(?2)", {1}), "null");
}

TEST(SQLiteClientTest, StatementsThatFailChangeNothingAndSayWhy) {
  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE w(word TEXT)"));

  ::testing::internal::CaptureStderr();
  // The first argument binds and the second has no parameter, so the statement is never stepped
  // and "a" is not inserted either.
  EXPECT_FALSE(client->execSQL("INSERT INTO w VALUES (?)", {"a", "b"}));
  EXPECT_FALSE(client->execSQL("INSERT INTO missing VALUES (1)"));
  EXPECT_FALSE(client->execSQL("INSERT INTO w VALUS (1)"));
  // Blank SQL prepares without an error but yields no statement, and execSQL counts that as a
  // failure.
  EXPECT_FALSE(client->execSQL("  "));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("cannot bind argument 2 of 2"));
  EXPECT_THAT(log, HasSubstr("no such table: missing"));
  EXPECT_THAT(log, HasSubstr("syntax error"));
  EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM w"), "0");

  // For the same mistakes rawQuery answers null, which sets them apart from a query that ran and
  // found no rows.
  EXPECT_EQ(client->rawQuery("SELECT * FROM w WHERE word = ?", {"a", "b"}), nullptr);
  EXPECT_EQ(client->rawQuery("SELEC 1", {}), nullptr);

  // Only the first statement runs.
  EXPECT_TRUE(client->execSQL("INSERT INTO w VALUES ('one'); INSERT INTO w VALUES ('two')"));
  // A statement without rows runs and gives an empty cursor.
  auto cursor = client->rawQuery("INSERT INTO w VALUES (?)", {"three"});
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->count(), 0);
  cursor = client->rawQuery("SELECT word FROM w ORDER BY rowid", {});
  std::vector<std::string> words;
  while (cursor->moveToNext()) words.push_back(*cursor->getString(0));
  // "two" is absent because it stood in the second statement of its text, and "three" shows that
  // the INSERT given to rawQuery took effect.
  EXPECT_EQ(words, (std::vector<std::string>{"one", "three"}));

  // An error while stepping drops the rows read so far but keeps the names.
  cursor = client->rawQuery(
      "SELECT CASE WHEN x < 3 THEN x ELSE abs(-9223372036854775808) END AS v"
      " FROM (SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3)",
      {});
  // Rows 1 and 2 evaluate well; row 3 asks for the absolute value of the smallest 64-bit integer,
  // which has no positive counterpart, so SQLite raises an overflow error. The cursor is empty but
  // not null, since the statement had prepared.
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->count(), 0);
  EXPECT_EQ(cursor->columnNames(), (std::vector<std::string>{"v"}));
}

TEST(SQLiteClientTest, WriteWaitsForAnotherConnectionsLock) {
  ScratchDir dir;
  auto path = dir.file("user.db");
  auto client = openClient(path, SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE w(word TEXT)"));

  // The settings program holds the write lock for a moment.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, before the releasing thread starts, so the insert
  // below is sure to meet it. The lock is held for about 300 ms, well within the 3000 ms a write
  // waits.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  EXPECT_TRUE(client->execSQL("INSERT INTO w VALUES ('learned')"))
      << "the write must wait, not be lost";
  // The thread still uses the other connection, so it must end before that connection is closed.
  release.join();
  sqlite3_close(other);
  EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM w"), "1");
}

// test_gate(): an SQL function on every connection opened while a
// ProbeFunction lives; it blocks until the probe's gate opens and counts how
// many calls are inside at once.
class ProbeFunction {
 public:
  // The pointer is set before registering because SQLite may run install for a new connection from
  // then on. It is static, since the callbacks receive no object, so just one probe may live at a
  // time.
  ProbeFunction() {
    current_ = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&ProbeFunction::install));
  }
  // Opening the gate first releases calls still blocked in it. Cancelling affects new connections
  // alone: those opened earlier keep test_gate and would reach a null probe, so tests declare the
  // probe before their clients and it outlives them.
  ~ProbeFunction() {
    gate.open();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(&ProbeFunction::install));
    current_ = nullptr;
  }

  Gate gate;
  std::atomic<int> inside = 0;
  // The highest value "inside" has reached; it never falls, so it can be checked after the calls
  // have ended.
  std::atomic<int> peak = 0;
  std::atomic<int> calls = 0;

 private:
  // The result is passed on because SQLite fails the open when an auto-extension returns an error.
  static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "test_gate", 0, SQLITE_UTF8, nullptr, &ProbeFunction::call,
                                   nullptr, nullptr);
  }
  static void call(sqlite3_context* context, int, sqlite3_value**) {
    ProbeFunction* probe = current_;
    ++probe->calls;
    int now = ++probe->inside;
    int seen = probe->peak.load();
    // Raises the peak without a lock. With now = 2 and a peak of 1 the exchange stores 2; if
    // another call changed the peak meanwhile, the failed exchange reloads "seen", and the loop
    // ends once the peak is at least "now".
    while (now > seen && !probe->peak.compare_exchange_weak(seen, now)) {
    }
    // The call counts as inside for as long as it waits here, which lets a test hold a query in
    // mid-step and watch the counter.
    probe->gate.wait();
    --probe->inside;
    sqlite3_result_int(context, 1);
  }

  static inline ProbeFunction* current_ = nullptr;
};

TEST(SQLiteClientTest, CloseOnAnotherThreadLetsARunningQueryFinish) {
  ProbeFunction probe;
  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  std::unique_ptr<SQLiteCursor> cursor;
  std::thread query([&] { cursor = client->rawQuery("SELECT test_gate(), 'done'", {}); });
  // Once the probe is entered the query has its connection, so the close below surely falls in the
  // middle of it.
  ASSERT_TRUE(eventually([&] { return probe.inside == 1; }));

  // The gate opens only after this returns, so a close that waited for running queries would hang
  // the test.
  client->close();
  EXPECT_FALSE(client->isOpen());
  EXPECT_EQ(client->rawQuery("SELECT 1", {}), nullptr);
  probe.gate.open();
  // The cursor variable is written by the other thread without a lock, so it may be read only
  // after the join.
  query.join();
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getString(1), "done");
}

TEST(SQLiteClientTest, OpenAndCloseRaceQueriesSafely) {
  ScratchDir dir;
  auto path = dir.file("race.db");
  writeSampleDatabase(path);
  auto client = openClient(path, SQLiteOpenMode::READ_ONLY);
  std::atomic<bool> stop = false;
  std::atomic<int> answered = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        // A null cursor is expected whenever the query falls between a close and the next open. An
        // answer that does arrive must be complete, hence the exact 200.
        if (auto c = client->rawQuery("SELECT count(*) FROM t", {}); c && c->moveToFirst()) {
          EXPECT_EQ(c->getInt(0), 200);
          ++answered;
        }
        // The result is ignored, since false is a fair answer while the client is closed.
        client->execSQL("SELECT 1");
      }
    });
  }
  // At least 200 rounds, and more until some query was answered between a
  // reopen and the next close: on two cores the readers may not have run yet.
  for (int i = 0; i < 200 || answered.load() == 0; ++i) {
    client->close();
    client->open(path, SQLiteOpenMode::READ_ONLY);
    if (i >= 200) std::this_thread::yield();
  }
  // On a loaded machine the readers may not have had a turn yet: go on until
  // one has been answered between the closes.
  EXPECT_TRUE(eventually([&] {
    client->close();
    client->open(path, SQLiteOpenMode::READ_ONLY);
    return answered > 0;
  }));
  // The readers use the client and the counters of this scope, so they are stopped and joined
  // before it ends.
  stop = true;
  for (auto& t : readers) t.join();
}

TEST(SQLiteClientTest, AsyncVariantsRunOnAPoolOfTwo) {
  ProbeFunction probe;
  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE w(word TEXT)"));

  // One client each: statements on one connection take turns anyway.
  std::vector<std::shared_ptr<SQLiteClient>> others;
  std::vector<Deferred<std::unique_ptr<SQLiteCursor>>> queries;
  // Five queries that block in the gate meet a pool of two: two get inside and three stay queued.
  for (int i = 0; i < 5; ++i) {
    others.push_back(openClient(":memory:", SQLiteOpenMode::READ_WRITE));
    queries.push_back(others.back()->rawQueryAsync("SELECT test_gate()", {}));
  }
  // Waits for "at least 2", not "exactly 2", so a pool that let more through is caught by the
  // exact check after the pause, which gives a third task time to show up.
  ASSERT_TRUE(eventually([&] { return probe.inside >= 2; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(probe.inside, 2);
  EXPECT_EQ(BundledSQLiteClientImpl::asyncPool().pendingCount(), 3u);

  // A caller that gives up on a task that has not started drops it.
  auto insert = client->execSQLAsync("INSERT INTO w VALUES (?)", {"dropped"});
  // Both places are taken and three tasks are ahead in the queue, so the insert cannot have
  // started when the wait runs out. That is what lets the cancel succeed.
  EXPECT_FALSE(insert.waitFor(20ms));
  EXPECT_TRUE(insert.cancel());

  probe.gate.open();
  for (auto& q : queries) {
    auto cursor = q.get();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->count(), 1);
  }
  // Checked after all five have run, so it also covers the three that started once the gate was
  // open.
  EXPECT_EQ(probe.peak, 2);
  // The cancelled insert left no row. The next one goes through, so a cancel does not jam the
  // pool.
  EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM w"), "0");
  EXPECT_TRUE(client->execSQLAsync("INSERT INTO w VALUES (?)", {"kept"}).get());
  EXPECT_EQ(firstValue(*client, "SELECT word FROM w"), "kept");
}

TEST(SQLiteClientTest, AsyncTaskTakesTheConnectionWhenItStarts) {
  ProbeFunction probe;
  auto busy1 = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  auto busy2 = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  auto blocker1 = busy1->rawQueryAsync("SELECT test_gate()", {});
  auto blocker2 = busy2->rawQueryAsync("SELECT test_gate()", {});
  // With both places of the pool held, the query queued below cannot start until the gate opens.
  ASSERT_TRUE(eventually([&] { return probe.inside == 2; }));

  auto client = openClient(":memory:", SQLiteOpenMode::READ_WRITE);
  auto late = client->rawQueryAsync("SELECT 1", {});
  client->close();  // before the queued task could start
  probe.gate.open();
  // Null because the task looked for the connection when it ran and found none. Had it taken the
  // connection when it was queued, "SELECT 1" would have given a row.
  EXPECT_EQ(late.get(), nullptr);
  EXPECT_NE(blocker1.get(), nullptr);
  EXPECT_NE(blocker2.get(), nullptr);
}

}  // namespace
}  // namespace zanvo

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

// Gives "none" when the query did not prepare or failed while stepping, which keeps a read that
// could not be done apart from a table with 0 rows.
std::string countOf(SQLiteClient& client) {
  auto cursor = client.rawQuery("SELECT count(*) FROM t", {});
  if (!cursor || !cursor->moveToFirst()) return "none";
  return std::to_string(cursor->getLong(0));
}

TEST(SQLiteClientReadersTest, ReadsNeverWaitForAWriteAndAWriterSeesItsOwn) {
  // Another thread's open transaction neither holds a read back nor shows
  // in it; the writing thread reads its own uncommitted rows.
  ScratchDir dir;
  auto client = getSQLiteClient();
  client->open(dir.file("user.db"), SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE t(x)"));
  ASSERT_TRUE(client->execSQL("INSERT INTO t VALUES (1)"));
  // The two gates fix the order: the writer inserts and opens "written", this thread counts and
  // opens "read", and only then does the writer commit. The count in between therefore always
  // meets an open transaction.
  testing::Gate written, read;
  std::string writerSaw;
  std::thread writer([&] {
    client->execSQL("BEGIN IMMEDIATE");
    client->execSQL("INSERT INTO t VALUES (2)");
    writerSaw = countOf(*client);
    written.open();
    read.wait();
    client->execSQL("COMMIT");
  });
  written.wait();
  // The uncommitted row is not visible here, and the read returns while the writer holds its lock.
  // A read that waited for the commit would never end, as the commit waits for the gate below.
  EXPECT_EQ(countOf(*client), "1");
  read.open();
  writer.join();
  EXPECT_EQ(writerSaw, "2");
  EXPECT_EQ(countOf(*client), "2");
  // A statement that writes goes to the writer even through rawQuery.
  auto inserted = client->rawQuery("INSERT INTO t VALUES (3) RETURNING x", {});
  // RETURNING makes the INSERT yield a row, so this statement both writes and fills a cursor.
  ASSERT_TRUE(inserted && inserted->moveToFirst());
  EXPECT_EQ(inserted->getLong(0), 3);
  EXPECT_EQ(countOf(*client), "3");
}

TEST(SQLiteClientReadersTest, KeptStatementsGiveFreshAnswersAndHoldNoLock) {
  // Queries asked again reuse their prepared statements: each use binds its
  // own arguments, sees the rows and schema of the moment, and leaves no
  // read open that would keep a checkpoint from emptying the log.
  ScratchDir dir;
  auto client = getSQLiteClient();
  client->open(dir.file("user.db"), SQLiteOpenMode::READ_WRITE);
  ASSERT_TRUE(client->execSQL("CREATE TABLE t(k, v)"));
  // The same text is asked throughout the test, across the drop and the new table, so that a kept
  // statement is met again after the schema has changed.
  const std::string lookup = "SELECT v FROM t WHERE k = ? ORDER BY v";
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(client->execSQL("INSERT INTO t VALUES (?, ?)", {"a", round}));
    EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM t WHERE k = ?", {"a"}), std::to_string(round + 1));
    EXPECT_EQ(firstValue(*client, lookup, {"b"}), std::nullopt);
    // An argument left out binds NULL, not the last use's value.
    EXPECT_EQ(firstValue(*client, "SELECT count(*) FROM t WHERE k IS ?"), "0");
    EXPECT_EQ(firstValue(*client, "PRAGMA wal_checkpoint(TRUNCATE)"), "0") << "a read held the log";
  }
  ASSERT_TRUE(client->execSQL("DROP TABLE t"));
  EXPECT_EQ(client->rawQuery(lookup, {"a"}), nullptr);
  // The columns are swapped on purpose. A statement still using the old positions would compare
  // 'new' with 'a' and find no row; one prepared afresh finds 'new'.
  ASSERT_TRUE(client->execSQL("CREATE TABLE t(v, k)"));
  ASSERT_TRUE(client->execSQL("INSERT INTO t VALUES ('new', 'a')"));
  EXPECT_EQ(firstValue(*client, lookup, {"a"}), "new");
  // Many texts asked once each: all answer, and the kept ones stay bounded.
  for (int n = 0; n < 200; ++n) {
    EXPECT_EQ(firstValue(*client, "SELECT " + std::to_string(n)), std::to_string(n));
  }
  // Asked again after 200 other texts, so the answer must be right whether or not its statement
  // was kept.
  EXPECT_EQ(firstValue(*client, lookup, {"a"}), "new");
}

TEST(SQLiteStatementCacheTest, KeepsAtMostItsBoundAndHandsAStatementToOneHolder) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  {
    // The inner scope destroys the cache before the connection is closed, the order the last two
    // checks depend on.
    SQLiteStatementCache cache(db);
    const std::string one = "SELECT 1";
    sqlite3_stmt* first = cache.take(one);
    // Taken while the first is still out, so the cache has to prepare a second statement: two
    // holders sharing one would disturb each other's arguments and rows.
    sqlite3_stmt* second = cache.take(one);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    cache.release(one, first);
    cache.release(one, second);
    // Both copies are kept, so the idle count goes by statements, not by distinct texts.
    EXPECT_EQ(cache.idleCount(), 2u);
    EXPECT_EQ(cache.take("SELECT FROM nowhere"), nullptr);
    // Text with nothing but a comment prepares without an error into no statement, and take
    // answers null as it does for a syntax error.
    EXPECT_EQ(cache.take("  -- nothing"), nullptr);
    // Three times the bound in distinct texts forces the cache to drop statements, and the bound
    // is checked after each release, not just at the end.
    for (size_t n = 0; n < 3 * SQLiteStatementCache::kMaxIdle; ++n) {
      const std::string sql = "SELECT " + std::to_string(n);
      sqlite3_stmt* s = cache.take(sql);
      ASSERT_NE(s, nullptr);
      cache.release(sql, s);
      EXPECT_LE(cache.idleCount(), SQLiteStatementCache::kMaxIdle);
    }
  }
  // The cache finalized everything it kept.
  EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
  // sqlite3_close refuses while statements remain unfinalized, so this confirms the check above.
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST(SQLiteClientReadersTest, ReadOfALockedReadOnlyFileAnswersAtOnce) {
  // Another program holds the file's exclusive lock (a rollback journal, as
  // a settings program's write would): the lookup finds nothing instead of
  // waiting the writers' busy timeout.
  ScratchDir dir;
  const std::string path = dir.file("custom.db");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  auto client = getSQLiteClient();
  client->open(path, SQLiteOpenMode::READ_ONLY);
  ASSERT_TRUE(client->isOpen());
  // Answers before the lock is taken, so the "none" below is due to the lock and not to the file.
  EXPECT_EQ(countOf(*client), "1");
  // The file uses a rollback journal, where an exclusive transaction keeps readers out too; with a
  // write-ahead log the read would still succeed.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(countOf(*client), "none");
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(BundledSQLiteClientImpl::kBusyTimeoutMs));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The failed read does no lasting harm: the same client answers again once the lock is gone.
  EXPECT_EQ(countOf(*client), "2");
}

}  // namespace
}  // namespace zanvo

namespace zanvo {
namespace {

// A database of several pages, as the build writes shipped data.
std::string writeShipped(const std::string& path) {
  // Table and index together must fill more than 8 pages, because the damage test overwrites the
  // fifth and sixth. Closing before the return leaves the file complete, and returning the path
  // lets callers nest the call.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE t(x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO t SELECT printf('row %d of the shipped table', i) FROM n; CREATE INDEX tx ON t(x)",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the caller opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SQLiteClientShippedTest, SoundFileOpensAtOnceAndStaysOpen) {
  testing::ScratchDir dir;
  const std::string path = writeShipped(dir.file("english.db"));
  auto client = getSQLiteClient();
  client->openShipped(path);
  ASSERT_TRUE(client->isOpen());
  auto cursor = client->rawQuery("SELECT count(*) FROM t", {});
  ASSERT_TRUE(cursor && cursor->moveToFirst());
  EXPECT_EQ(cursor->getLong(0), 2000);
  // The background check starts and ends here, so the last expectation covers the client after the
  // full check and not just after the size check at open.
  BundledSQLiteClientImpl::waitForShippedChecks();
  EXPECT_TRUE(client->isOpen());
}

TEST(SQLiteClientShippedTest, DamagedFilesGiveAClearErrorAndStayClosed) {
  // Cut short or not a database: refused at open by the size check. A page
  // overwritten inside: opened, then closed by the background check.
  testing::ScratchDir dir;
  const std::string sound = readAll(writeShipped(dir.file("sound.db")));
  ASSERT_GT(sound.size(), 8u * 4096);
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  std::string overwritten = sound;
  // Overwrites bytes 16392 to 24575, nearly all of the fifth and sixth pages. The file's size and
  // header stay as they were, so the size check at open passes and the full check has to find the
  // damage.
  for (size_t i = 4 * 4096 + 8; i < 6 * 4096; ++i) overwritten[i] = static_cast<char>(0xA5);
  // short.db lacks its last page, so its header counts one page more than the file holds. junk.db
  // is exactly two pages of 4096 bytes, so it is refused for its missing header and not for an odd
  // length.
  const Case cases[] = {
      {"short.db", sound.substr(0, sound.size() - 4096), "is damaged or not a database, not opened"},
      {"junk.db", std::string(8192, 'x'), "is damaged or not a database, not opened: no database header"},
      {"page.db", overwritten, "is damaged, closed"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    writeAll(path, c.bytes);
    auto client = getSQLiteClient();
    ::testing::internal::CaptureStderr();
    client->openShipped(path);
    // Must come before the captured text is fetched, because the line about page.db is written by
    // the background check.
    BundledSQLiteClientImpl::waitForShippedChecks();
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(client->isOpen()) << c.name;
    // The message must follow the path directly, so the line is known to speak of this file.
    EXPECT_NE(console.find(path + " " + c.message), std::string::npos) << c.name << ": " << console;
    EXPECT_EQ(client->rawQuery("SELECT count(*) FROM t", {}), nullptr) << c.name;
    EXPECT_EQ(readAll(path), c.bytes) << c.name;  // left as it was
  }
}

}  // namespace
}  // namespace zanvo
