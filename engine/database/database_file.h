// The health check that runs before the engine opens one of its own
// read-write databases (user.db, think.db), and the move of a damaged file
// out of the way.
//
// A damaged file is never overwritten or deleted: it is renamed to
// "<name>.corrupt-<YYYYmmdd-HHMMSS>" (with "-2", "-3", ... when that name is
// taken), its journal files ("-wal", "-shm", "-journal") beside it under the
// same suffix, so that a fresh file can be created and the user's data stays
// for recovery. A file that is only busy or unreadable is left alone.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_ENGINE_DATABASE_DATABASE_FILE_H_
#define ZANVO_ENGINE_DATABASE_DATABASE_FILE_H_

#include <optional>
#include <string>

namespace zanvo {

enum class DatabaseFileHealth {
  kMissing,     // no file at the path
  kSound,       // opens and passes "PRAGMA quick_check(1)"
  kDamaged,     // no database, or the check finds a fault
  kUnavailable  // cannot be read now (locked, no permission, I/O error)
};

// Opens the file without creating it and checks it; waits for another
// connection's lock as the engine's client does.
DatabaseFileHealth checkDatabaseFile(const std::string& path);

// Renames the file and its journal files aside; the new name of the file, or
// none when it could not be moved (a line on stderr says why).
std::optional<std::string> setDamagedFileAside(const std::string& path);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_DATABASE_FILE_H_
