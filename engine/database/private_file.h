// The read-write databases hold what the user typed (user.db, custom.db,
// think.db and the others): they are the user's alone, as their exports are.
//
// keepDatabasePrivate(path, create), before an open of `path` in the data
// folder (read-write, or read-only without `create`):
//   - a missing file, when `create`, is made empty with mode 0600 (SQLite
//     takes an empty file for an empty database), so that it is never
//     readable by others, not even for a moment;
//   - a file of the user's that the group or others may use loses those
//     bits, and so do its "-wal", "-shm" and "-journal" files: files made
//     by older versions, restored or copied in are mended at their next
//     open. SQLite gives the journal files it makes later the main file's
//     mode.
// SQLite's names of databases without a file (":memory:", and "" for a
// temporary one) are left alone: no file of that name is made.
// Failures are left to the open that follows, which says why.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_ENGINE_DATABASE_PRIVATE_FILE_H_
#define ZANVO_ENGINE_DATABASE_PRIVATE_FILE_H_

#include <string>

namespace zanvo {

void keepDatabasePrivate(const std::string& path, bool create);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_PRIVATE_FILE_H_
