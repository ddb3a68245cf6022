// Key statistics: how many keys ("Key") and characters ("Char") were typed
// per day, in the file the host links as keyLoggerDBQueue (keys.db). Both
// tables: ('year' INT NOT NULL ,'month' INT NOT NULL ,'day' INT NOT NULL
// ,'count' INT NOT NULL ), no key and no index; one row per day is normal.
#include <cstdio>
#include <string>

#include "engine/database/write_transaction.h"
#include "engine/database/ze_database.h"

namespace zanvo {
namespace {

std::string createStatement(KeyLoggerType type) {
  return "CREATE TABLE IF NOT EXISTS \"" + std::string(tableName(type)) +
         "\" ('year' INT NOT NULL ,'month' INT NOT NULL ,'day' INT NOT NULL ,'count' INT NOT NULL "
         ");";
}

int64_t sumOf(const std::shared_ptr<SQLiteClient>& db, KeyLoggerType type, const std::string& where,
              const std::vector<SQLiteArg>& args) {
  if (!db) return 0;
  auto cursor =
      db->rawQuery("SELECT sum(count) FROM \"" + std::string(tableName(type)) + "\"" + where, args);
  if (!cursor || !cursor->moveToFirst()) return 0;
  return cursor->getLong(0);
}

}  // namespace

void ZEDatabase::checkKeyLoggerTable() {
  Link db = link(&Links::keyLogger);
  if (!db) return;
  db->execSQL(createStatement(KeyLoggerType::KEY));
  db->execSQL(createStatement(KeyLoggerType::CHAR));
}

bool ZEDatabase::addCount(int32_t n, KeyLoggerType type, int32_t year, int32_t month, int32_t day) {
  MutexLock writes(writeMu_);
  checkKeyLoggerTable();
  Link db = link(&Links::keyLogger);
  if (!db) return false;
  const std::string table(tableName(type));
  const std::string update = "UPDATE \"" + table + "\" SET \"count\"=count+" + std::to_string(n) +
                             " WHERE \"year\"=" + std::to_string(year) +
                             " AND \"month\"=" + std::to_string(month) +
                             " AND \"day\"=" + std::to_string(day);
  const std::string insert =
      "INSERT INTO \"" + table + "\" (\"year\",\"month\",\"day\",\"count\") SELECT " +
      std::to_string(year) + "," + std::to_string(month) + "," + std::to_string(day) + "," +
      std::to_string(n) + " WHERE (SELECT changes()=0)";
  // changes() belongs to the connection: the insert must follow its own
  // update with no other write between them, from this process or another.
  if (inTransaction(*db, [&] { return db->execSQL(update) && db->execSQL(insert); })) return true;
  std::fprintf(stderr, "[ZEDatabase] key count of %d not stored\n", n);
  return false;
}

int64_t ZEDatabase::allCount(KeyLoggerType type) {
  checkKeyLoggerTable();
  return sumOf(link(&Links::keyLogger), type, "", {});
}

int64_t ZEDatabase::allCount(int32_t day, int32_t month, int32_t year, KeyLoggerType type) {
  checkKeyLoggerTable();
  return sumOf(link(&Links::keyLogger), type, " WHERE \"year\"=? AND \"month\"=? AND \"day\"=?",
               {std::to_string(year), std::to_string(month), std::to_string(day)});
}

int64_t ZEDatabase::allCount(int32_t month, int32_t year, KeyLoggerType type) {
  checkKeyLoggerTable();
  return sumOf(link(&Links::keyLogger), type, " WHERE \"year\"=? AND \"month\"=?",
               {std::to_string(year), std::to_string(month)});
}

int64_t ZEDatabase::allCount(int32_t year, KeyLoggerType type) {
  checkKeyLoggerTable();
  return sumOf(link(&Links::keyLogger), type, " WHERE \"year\"=?", {std::to_string(year)});
}

}  // namespace zanvo
