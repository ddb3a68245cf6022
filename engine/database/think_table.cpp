// The association table: which text followed which, in think.db.
//
//   CREATE TABLE IF NOT EXISTS "Think" ('from' INTEGER NOT NULL ,'to' TEXT
//     NOT NULL ,'count' INTEGER NOT NULL );
//   CREATE INDEX IF NOT EXISTS "Think_index" on "Think" ("from" DESC,
//     "count" DESC);
//
// "from" is SHash::hash64 of the preceding text (a signed 64-bit integer),
// "to" the following text, "count" how often the pair was learned again after
// its first time. Rowids are 64-bit everywhere.
#include <cstdio>

#include "engine/database/ze_database.h"
#include "engine/extension/shash.h"

namespace zanvo {

void ZEDatabase::checkThinkTable() {
  Link db = link(&Links::think);
  if (!db) return;
  db->execSQL(
      "CREATE TABLE IF NOT EXISTS \"Think\" ('from' INTEGER NOT NULL ,'to' TEXT NOT NULL ,'count' "
      "INTEGER NOT NULL );");
  db->execSQL(
      "CREATE INDEX IF NOT EXISTS \"Think_index\" on \"Think\" (\"from\" DESC, \"count\" DESC);");
}

int64_t ZEDatabase::getThinkDBRowId(int64_t from, const std::string& to) {
  checkThinkTable();
  Link db = link(&Links::think);
  if (!db) return -1;
  auto cursor = db->rawQuery("SELECT rowid FROM \"Think\" WHERE \"from\"=? AND \"to\"=?",
                             {std::to_string(from), to});
  if (!cursor || !cursor->moveToFirst()) return -1;
  return cursor->getLong(0);
}

bool ZEDatabase::updateThinkDB(const std::string& from, const std::string& to) {
  if (thinkCharBlackList().contains(to)) return true;
  MutexLock writes(writeMu_);
  const int64_t hash = SHash::hash64(from);
  const int64_t row = getThinkDBRowId(hash, to);
  Link db = link(&Links::think);
  if (!db) return false;
  if (row >= 0) {
    if (db->execSQL("UPDATE \"Think\" SET \"count\"=count+1 WHERE rowid=?",
                    {std::to_string(row)})) {
      return true;
    }
  } else if (auto cursor =
                 db->rawQuery("INSERT INTO \"Think\" VALUES(?,?,?) RETURNING rowid", {hash, to, 0});
             cursor && cursor->moveToFirst()) {
    // Only a pair this call inserted can be undone.
    MutexLock lock(thinkMu_);
    lastLearnedPair_ = LearnedPair{cursor->getLong(0), hash, to};
    thinkDBCanRemoveLast_ = true;
    return true;
  }
  std::fprintf(stderr, "[ZEDatabase] association of \"%s\" was not stored\n", to.c_str());
  return false;
}

CodeTableList ZEDatabase::think(const std::string& from) {
  checkThinkTable();
  Link db = link(&Links::think);
  if (!db) return {};
  auto cursor =
      db->rawQuery("SELECT \"to\" FROM \"Think\" WHERE \"from\"=? ORDER BY \"count\" DESC LIMIT 50",
                   {std::to_string(SHash::hash64(from))});
  CodeTableList following;
  while (cursor && cursor->moveToNext()) {
    if (auto to = cursor->getString(0)) following.push_back(makeCodeTable("", *to, 0));
  }
  return following;
}

bool ZEDatabase::isStringInThinkDB(const std::string& s) {
  checkThinkTable();
  Link db = link(&Links::think);
  if (!db) return false;
  auto cursor = db->rawQuery("SELECT rowid FROM \"Think\" WHERE \"to\"=?", {s});
  return cursor && cursor->moveToFirst() && cursor->getLong(0) >= 0;
}

bool ZEDatabase::isTransitionInThinkDB(int64_t from, const std::string& to) {
  return getThinkDBRowId(from, to) >= 0;
}

bool ZEDatabase::removeFromThinkDB(const std::string& to) {
  MutexLock writes(writeMu_);
  Link db = link(&Links::think);
  return db && db->execSQL("DELETE FROM \"Think\" WHERE \"to\"=?", {to});
}

bool ZEDatabase::tryRemoveNewThink() {
  MutexLock writes(writeMu_);
  std::optional<LearnedPair> pair;
  {
    MutexLock lock(thinkMu_);
    if (!thinkDBCanRemoveLast_) return true;
    pair = lastLearnedPair_;
  }
  Link db = link(&Links::think);
  if (!db) return false;  // the undo stays armed
  bool ok = true;
  if (pair) {
    // The row must still hold the pair: a rowid is reused once its row is gone.
    const std::vector<SQLiteArg> match = {std::to_string(pair->rowid), std::to_string(pair->from),
                                          pair->to};
    auto cursor = db->rawQuery(
        "SELECT \"count\" FROM \"Think\" WHERE rowid=? AND \"from\"=? AND \"to\"=?", match);
    if (cursor && cursor->moveToFirst()) {
      ok = cursor->getLong(0) > 0
               ? db->execSQL("UPDATE \"Think\" SET \"count\"=count-1 WHERE rowid=?", {match[0]})
               : db->execSQL("DELETE FROM \"Think\" WHERE rowid=?", {match[0]});
    }
  }
  MutexLock lock(thinkMu_);
  // A pair learned on another thread meanwhile stays undoable.
  const bool samePair = (!pair && !lastLearnedPair_) ||
                        (pair && lastLearnedPair_ && lastLearnedPair_->rowid == pair->rowid);
  if (samePair) {
    thinkDBCanRemoveLast_ = false;
    lastLearnedPair_.reset();
  }
  return ok;
}

bool ZEDatabase::thinkDBCanRemoveLast() const {
  MutexLock lock(thinkMu_);
  return thinkDBCanRemoveLast_;
}

void ZEDatabase::setThinkDBCanRemoveLast(bool value) {
  MutexLock lock(thinkMu_);
  thinkDBCanRemoveLast_ = value;
}

}  // namespace zanvo
