// The user dictionary: user.db with one table per input plan.
//
//   CREATE TABLE IF NOT EXISTS "<t>" ('Py' TEXT NOT NULL ,'Word' TEXT NOT NULL
//     ,'Weight' double NOT NULL , 'New' BOOL NOT NULL DEFAULT true);
//   CREATE INDEX IF NOT EXISTS "<t>_index_v2" on "<t>" ('Py' DESC,
//     'Weight' DESC, 'Word');
//
// Py is the code a word was learned under (typed keys or a derived code),
// Weight grows by 1 with every choice and only rows weighing at least 1 are
// offered; the engine writes New as 0 and never reads it. <t> comes from the
// settings (userdictTableName) and is always quoted as an identifier.
#include <cstdio>
#include <set>

#include "engine/database/db_text.h"
#include "engine/database/write_transaction.h"
#include "engine/database/ze_database.h"
#include "engine/extension/visual_length.h"
#include "engine/utils/string_pool.h"

namespace zanvo {
namespace {

// What one learning call works on: a snapshot of the settings, the link and
// the table name of the moment.
struct UserDict {
  std::shared_ptr<const ZEConfigDelegate> config;
  std::shared_ptr<SQLiteClient> db;
  std::string table;
};

UserDict userDictOf(std::shared_ptr<const ZEConfigDelegate> config,
                    std::shared_ptr<SQLiteClient> db) {
  std::string table = userdictTableName(config.get());
  return {std::move(config), std::move(db), std::move(table)};
}

// False when a statement failed; it is tried again next time.
bool ensureTable(const UserDict& dict) {
  if (!dict.db) return false;
  const std::string t = quoteIdentifier(dict.table);
  const bool table = dict.db->execSQL(
      "CREATE TABLE IF NOT EXISTS " + t +
      " ('Py' TEXT NOT NULL ,'Word' TEXT NOT NULL ,'Weight' double NOT NULL , 'New' "
      "BOOL NOT NULL DEFAULT true);");
  return dict.db->execSQL("CREATE INDEX IF NOT EXISTS " + quoteIdentifier(dict.table + "_index_v2") +
                          " on " + t + " ('Py' DESC, 'Weight' DESC, 'Word');") &&
         table;
}

// The tables a lookup has already made sure of, for the user.db link of the
// moment. Each key looks words up, and the two statements of ensureTable
// would otherwise be parsed and run on the writing connection every time.
// A new link (another file, or the same one opened again) starts afresh.
class EnsuredTables {
 public:
  void ensure(const UserDict& dict) {
    if (!dict.db) return;
    {
      MutexLock lock(mu_);
      if (sameLink(dict.db) && tables_.count(dict.table)) return;
    }
    if (!ensureTable(dict)) return;
    MutexLock lock(mu_);
    if (!sameLink(dict.db)) {
      link_ = dict.db;
      tables_.clear();
    }
    tables_.insert(dict.table);
  }

 private:
  bool sameLink(const std::shared_ptr<SQLiteClient>& db) const REQUIRES(mu_) {
    return !link_.owner_before(db) && !db.owner_before(link_) && !link_.expired();
  }

  Mutex mu_;
  std::weak_ptr<SQLiteClient> link_ GUARDED_BY(mu_);
  std::set<std::string> tables_ GUARDED_BY(mu_);
};

// Never destroyed: an asynchronous lookup may run while the process exits.
EnsuredTables& ensuredTables() {
  static auto* tables = new EnsuredTables;
  return *tables;
}

int64_t rowIdOf(const UserDict& dict, const CodeTable& ct) {
  if (!dict.db) return -1;
  auto cursor = dict.db->rawQuery(
      "SELECT rowid FROM " + quoteIdentifier(dict.table) + " WHERE Py=? AND Word=?",
      {ct.code, ct.table});
  if (!cursor || !cursor->moveToFirst()) return -1;
  return cursor->getLong(0);
}

// False only when a statement ran and failed, or there is no link.
bool insertRow(const UserDict& dict, const CodeTable& ct) {
  if (!dict.config) return true;
  if (ct.code.empty() || ct.table.empty()) return true;
  // Under a code that is one syllable only single characters are learned.
  if (dict.config->quanPin() && dict.config->superSP() && PyString::isValidPinyin(ct.code) &&
      visualLength(ct.table) > 1) {
    return true;
  }
  if (!dict.db) return false;
  return dict.db->execSQL(
      "INSERT INTO " + quoteIdentifier(dict.table) + " (Py, Word, Weight, New) VALUES (?, ?, ?, ?)",
      {ct.code, ct.table, ct.weight, 0});
}

std::string withoutApostrophes(const std::string& code) {
  std::string stripped;
  stripped.reserve(code.size());
  for (char c : code) {
    if (c != '\'') stripped.push_back(c);
  }
  return stripped;
}

// A word chosen from below the first place that already has its row (its
// second choice, or a word learned before) goes above every other word of
// its code that is not pinned: a typist who passes over the first word
// twice means the other one, however often the first was committed. Other
// learning stays +1, so the first word of a code keeps its place by use.
bool raiseAboveItsCode(const UserDict& dict, const CodeTable& ct, int64_t row) {
  const std::string t = quoteIdentifier(dict.table);
  return dict.db->execSQL(
      "UPDATE " + t + " SET Weight = MAX(Weight + 1, MIN(?, (SELECT IFNULL(MAX(Weight), 0) + 1 FROM " + t +
          " WHERE Py = ? AND rowid <> ? AND Weight < ?))) WHERE rowid = ?",
      {CodeTable::kPinnedWeight - 1, ct.code, row, CodeTable::kPinnedWeight, row});
}

// `chosenBelowFirst` applies to the candidate's own row only; its derived
// codes learn as usual.
bool learn(const UserDict& dict, const CodeTable& ct, bool toRemove, bool maxWeight,
           bool chosenBelowFirst = false) {
  bool ok = true;
  if (ct.weight != CodeTable::kSkipOwnRowWeight) {
    const int64_t row = rowIdOf(dict, ct);
    if (row < 0) {
      // Nothing to remove, and then no derived code either.
      if (toRemove) return true;
      ok = insertRow(dict, ct) && ok;
    } else if (!dict.db) {
      ok = false;
    } else {
      const std::string t = quoteIdentifier(dict.table);
      if (toRemove) {
        ok = dict.db->execSQL("DELETE FROM " + t + " WHERE rowid = ?", {row}) && ok;
      } else if (maxWeight) {
        ok =
            dict.db->execSQL("UPDATE " + t + " SET Weight = ? WHERE rowid = ?", {ct.weight, row}) &&
            ok;
      } else if (chosenBelowFirst) {
        ok = raiseAboveItsCode(dict, ct, row) && ok;
      } else {
        ok = dict.db->execSQL("UPDATE " + t + " SET Weight = Weight + 1 WHERE rowid = ?", {row}) &&
             ok;
      }
    }
  }
  if (!dict.config) return ok;

  // Derived codes. Both steps work on one copy, the second after the first,
  // so a code with apostrophes reaches its initials twice (once from inside
  // the call for the stripped code): learning raises the initials row by 2.
  CodeTable derived = ct;
  if (dict.config->quanPin() && derived.code.find('\'') != std::string::npos) {
    derived.weight = 1;
    derived.code = withoutApostrophes(derived.code);
    ok = learn(dict, derived, toRemove, maxWeight) && ok;
  }
  if (visualLength(derived.table) >= 2 && derived.pyList.size() >= 2 && dict.config->superSP()) {
    derived.weight = 1;
    std::string initials;
    for (const std::string& syllable : derived.pyList) {
      if (!syllable.empty()) initials.push_back(syllable.front());
    }
    derived.code = std::move(initials);
    derived.pyList.clear();
    ok = learn(dict, derived, toRemove, maxWeight) && ok;
  }
  return ok;
}

void reportFailedLearning(const char* what, const CodeTable& ct) {
  std::fprintf(stderr, "[ZEDatabase] %s of \"%s\" under \"%s\" was not stored\n", what,
               ct.table.c_str(), ct.code.c_str());
}

CodeTableList lookUpUserWords(const UserDict& dict, const std::string& code,
                              const PyCodeList& fullpylist) {
  if (!dict.config || !dict.config->userDict()) return {};
  ensuredTables().ensure(dict);
  const ZEConfigDelegate& c = *dict.config;
  const int32_t n = visualLength(code);
  const bool limitLongWords = c.superSP() && !c.isCodeTableModeOn() && n >= 2;
  std::string lengthFilter;
  if (!c.superSP() && !c.isCodeTableModeOn() && n >= 2) {
    lengthFilter = "and length(Word)<" + std::to_string(n);
  }
  bool prefix = false;
  if (c.quanPin() && !c.isCodeTableModeOn() && fullpylist.size() >= 2) {
    const auto& last = fullpylist.back();
    prefix = PyString::isShengMu(last.empty() ? 0 : last.front());
  }
  if (!dict.db) return {};
  const std::string t = quoteIdentifier(dict.table);
  std::unique_ptr<SQLiteCursor> cursor;
  if (prefix) {
    cursor = dict.db->rawQuery("SELECT Py, Word FROM " + t +
                                   " WHERE Py >= ? and Py < ? and Weight>=1 " + lengthFilter +
                                   " and length(Word)=" + std::to_string(fullpylist.size()) +
                                   " ORDER BY Weight DESC limit 20",
                               {code, code + std::string(StringPool::SUFFIX_Z_LONG)});
  } else {
    cursor = dict.db->rawQuery("SELECT Py, Word FROM " + t + " WHERE Py=? " + lengthFilter +
                                   " and Weight>=1 ORDER BY Weight DESC limit 20",
                               {code});
  }
  if (!cursor) return {};
  CodeTableList words;
  int longWords = 0;
  while (cursor->moveToNext()) {
    auto py = cursor->getString(0);
    auto word = cursor->getString(1);
    if (!py || !word) continue;
    if (limitLongWords && visualLength(*word) >= n && ++longWords > 5) continue;
    words.push_back(makeCodeTable(*py, *word, 0, false, {FromType::USER}));
  }
  return words;
}

}  // namespace

std::string ZEDatabase::userdictTableName() const {
  return zanvo::userdictTableName(config().get());
}

void ZEDatabase::checkUserDictTable(const std::string& name) {
  ensureTable({config(), link(&Links::user), name});
}

bool ZEDatabase::insertTableToUserDict(const CodeTable& codeTable) {
  MutexLock writes(writeMu_);
  return insertRow(userDictOf(config(), link(&Links::user)), codeTable);
}

int64_t ZEDatabase::getUserDictRowId(const CodeTable& codeTable) {
  return rowIdOf(userDictOf(config(), link(&Links::user)), codeTable);
}

bool ZEDatabase::updateTableToUserDict(const CodeTable& codeTable, bool toRemove, bool maxWeight) {
  MutexLock writes(writeMu_);
  const UserDict dict = userDictOf(config(), link(&Links::user));
  if (!dict.config) return false;
  // A fresh user.db (a first run, or one set aside as damaged) has no table
  // until the first lookup; learning must not be lost meanwhile.
  ensureTable(dict);
  // The word and its derived codes go in together or not at all.
  auto work = [&] { return learn(dict, codeTable, toRemove, maxWeight); };
  const bool ok = dict.db ? inTransaction(*dict.db, work) : work();
  if (!ok) reportFailedLearning(toRemove ? "Removal" : "Learning", codeTable);
  return ok;
}

bool ZEDatabase::learnChosenBelowFirst(const CodeTable& codeTable) {
  MutexLock writes(writeMu_);
  const UserDict dict = userDictOf(config(), link(&Links::user));
  if (!dict.config) return false;
  ensureTable(dict);
  auto work = [&] { return learn(dict, codeTable, false, false, true); };
  const bool ok = dict.db ? inTransaction(*dict.db, work) : work();
  if (!ok) reportFailedLearning("Learning", codeTable);
  return ok;
}

bool ZEDatabase::setMaxCandidate(const CodeTable& codeTable) {
  MutexLock writes(writeMu_);
  const UserDict dict = userDictOf(config(), link(&Links::user));
  if (!dict.config) return false;
  ensureTable(dict);
  const bool hadRow = rowIdOf(dict, codeTable) >= 0;
  // The old pins go only together with the new one coming in.
  auto work = [&] {
    bool ok = true;
    if (dict.db) {
      const std::string sql =
          "DELETE FROM " + quoteIdentifier(dict.table) + " WHERE Py=? AND Weight>=?";
      ok = dict.db->execSQL(sql, {codeTable.code, codeTable.weight});
      if (dict.config->quanPin() && codeTable.code.find('\'') != std::string::npos) {
        ok = dict.db->execSQL(sql, {withoutApostrophes(codeTable.code), codeTable.weight}) && ok;
      }
    }
    // The update path looks the row up again after the deletes: an entry
    // that was already pinned is gone by now and is inserted afresh.
    return (hadRow ? learn(dict, codeTable, false, true) : insertRow(dict, codeTable)) && ok;
  };
  const bool ok = dict.db ? inTransaction(*dict.db, work) : work();
  if (!ok) reportFailedLearning("Pinning", codeTable);
  return ok;
}

bool ZEDatabase::isCodeTableInDatabase(const CodeTable& codeTable) {
  const UserDict dict = userDictOf(config(), link(&Links::user));
  if (!dict.config) return false;
  ensureTable(dict);
  return rowIdOf(dict, codeTable) >= 0;
}

CodeTableList ZEDatabase::getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                              const PyCodeList& fullpylist) {
  return lookUpUserWords(userDictOf(config(), link(&Links::user)), code, fullpylist);
}

Deferred<CodeTableList> ZEDatabase::getCodeTableOrderedByWeightInUserDBAsync(
    std::string code, PyCodeList fullpylist) {
  UserDict dict = userDictOf(config(), link(&Links::user));
  return BundledSQLiteClientImpl::asyncPool().submit(
      [dict = std::move(dict), code = std::move(code), fullpylist = std::move(fullpylist)] {
        return lookUpUserWords(dict, code, fullpylist);
      });
}

}  // namespace zanvo
