// Export and import of the user dictionary file, "user.db" of the data folder
// (one table per input plan with the columns Py, Word and Weight; the input
// method keeps it in write-ahead-log mode). The caller brackets both with the
// database handshake, but nothing waits for the input method to close its
// connection, and neither needs it closed: the export reads a consistent
// copy through SQLite's online backup while the input method may write, and
// the import writes user.db in one transaction under SQLite's locks (a
// writer busy for more than the 2 s busy timeout makes it fail, leaving the
// old content). The input method reads the new words once it reopens the
// file, which the closing words of the handshake ask.
//
// Export copies user.db with SQLite's online backup (the log included) into
// a temporary file beside the target, in rollback-journal mode so that it is
// one self-contained file, then renames it over the target: the target is
// the old file or the whole copy, never a part. Without a user.db nothing is
// written and the target stays as it was.
//
// Import checks the chosen file first: it must pass "PRAGMA quick_check" and
// hold at least one table with the columns Py, Word and Weight; otherwise
// nothing changes. Then:
//   1. the chosen file is copied (online backup) into a temporary database
//      in rollback-journal mode with user.db's page size (a database in WAL
//      mode takes a backup only of its own page size);
//   2. user.db, when there is one, is copied to
//      "user.db.before-import-<YYYYmmdd-HHMMSS>" ("-2", "-3", ... when
//      taken), the local time of `now`;
//   3. the temporary database is written into the live user.db with the
//      online backup in one step: one transaction, so a failure or a killed
//      process leaves the old content, and SQLite keeps user.db's log
//      consistent (the file is never deleted or renamed under a connection,
//      whose log would then replay into the new file).
// The chosen file and user.db being the same file changes nothing.
//
// Errors are answers; nothing throws. Thread-safety: stateless; any thread,
// one operation per data folder at a time.
#ifndef ZANVO_TABLES_USER_DICT_FILE_H_
#define ZANVO_TABLES_USER_DICT_FILE_H_

#include <chrono>
#include <string>
#include <string_view>

namespace zanvo::tables {

inline constexpr std::string_view kUserDictFile = "user.db";
inline constexpr std::string_view kImportSnapshotPrefix = "user.db.before-import-";

struct UserDictFileResult {
  enum class Status {
    done,
    noUserDict,      // export: there is no user.db
    notADatabase,    // import: the file fails SQLite's check (or is none)
    noUserDictTables,  // import: a database without the dictionary's tables
    failed,          // a copy or a write failed: `error` says why
  };
  Status status = Status::done;
  std::string error;
  // Import: the copy of the user.db it replaced ("" when there was none).
  std::string snapshot;

  bool ok() const { return status == Status::done; }
};

// `dataFolder` with or without a final "/".
UserDictFileResult exportUserDict(const std::string& dataFolder, const std::string& target);
UserDictFileResult importUserDict(const std::string& dataFolder, const std::string& source,
                                  std::chrono::system_clock::time_point now);

// Whether `path` is a sound database with a user-dictionary table (the
// import's check alone).
UserDictFileResult::Status checkUserDictFile(const std::string& path);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_USER_DICT_FILE_H_
