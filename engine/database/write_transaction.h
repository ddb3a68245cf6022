// inTransaction: a group of writes on one link as one SQLite transaction, so
// that a crash, a kill or a failed statement leaves all of them or none.
//
// Thread-safety: the connection is shared by every thread of the process, and
// a statement another thread runs meanwhile joins the transaction; the caller
// keeps other writers of that link out (ZEDatabase's write lock).
#ifndef ZANVO_ENGINE_DATABASE_WRITE_TRANSACTION_H_
#define ZANVO_ENGINE_DATABASE_WRITE_TRANSACTION_H_

#include "engine/utils/sqlite_client.h"

namespace zanvo {

// Begins (taking the file's write lock at once), runs `writes` and commits
// when it answers true; rolls back otherwise. Whether everything was stored.
template <class Writes>
bool inTransaction(SQLiteClient& db, Writes&& writes) {
  if (!db.execSQL("BEGIN IMMEDIATE")) return false;
  if (writes() && db.execSQL("COMMIT")) return true;
  db.execSQL("ROLLBACK");
  return false;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_WRITE_TRANSACTION_H_
