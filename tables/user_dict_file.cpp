#include "tables/user_dict_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "tables/sqlite_db.h"

namespace zanvo::tables {

namespace {

namespace fs = std::filesystem;
using Status = UserDictFileResult::Status;

UserDictFileResult failure(std::string error) { return {Status::failed, std::move(error), {}}; }

std::string withSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool isRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

void removeDatabaseFile(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

// A new, empty file from `pattern` (ending in "XXXXXX"); "" on failure.
std::string makeTemporary(std::string pattern, std::string* error) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = pattern + ": " + std::strerror(errno);
    return {};
  }
  ::close(fd);
  return name.data();
}

std::optional<int64_t> pageSize(SqliteDb& db) {
  SqliteStatement statement = db.prepare("PRAGMA page_size");
  if (!statement.isValid() || statement.step() != SqliteStatement::Step::row) return std::nullopt;
  return statement.integer(0);
}

// Copies the whole of `from` into the file `to` (made or replaced) and makes
// the copy a file of its own: rollback journal, no log beside it.
bool copyDatabase(SqliteDb& from, const std::string& to, std::string* error) {
  if (!from.backupTo(to)) {
    *error = from.error();
    return false;
  }
  SqliteDb copy(to, SqliteDb::Mode::readWrite);
  if (!copy.exec("PRAGMA journal_mode=DELETE")) {
    *error = copy.error();
    return false;
  }
  return true;
}

bool hasColumns(SqliteDb& db, const std::string& table) {
  SqliteStatement columns = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!columns.isValid()) return false;
  columns.bind(1, table);
  bool py = false, word = false, weight = false;
  while (columns.step() == SqliteStatement::Step::row) {
    const std::string name = columns.text(0);
    auto is = [&name](const char* wanted) { return ::strcasecmp(name.c_str(), wanted) == 0; };
    py = py || is("Py");
    word = word || is("Word");
    weight = weight || is("Weight");
  }
  return py && word && weight;
}

// "<folder>user.db.before-import-<local time>", claimed (made empty) here.
std::string claimSnapshotName(const std::string& folder, std::chrono::system_clock::time_point now,
                              std::string* error) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = folder + std::string(kImportSnapshotPrefix) + stamp;
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) {
      *error = name + ": " + std::strerror(errno);
      return {};
    }
  }
  *error = base + ": every name is taken";
  return {};
}

}  // namespace

Status checkUserDictFile(const std::string& path) {
  if (!isRegularFile(path)) return Status::notADatabase;
  SqliteDb db(path, SqliteDb::Mode::readOnly);
  if (!db.isOpen()) return Status::notADatabase;
  {
    SqliteStatement check = db.prepare("PRAGMA quick_check");
    if (!check.isValid() || check.step() != SqliteStatement::Step::row || check.text(0) != "ok") {
      return Status::notADatabase;
    }
  }
  SqliteStatement tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
  if (!tables.isValid()) return Status::notADatabase;
  std::vector<std::string> names;
  SqliteStatement::Step step;
  while ((step = tables.step()) == SqliteStatement::Step::row) names.push_back(tables.text(0));
  if (step == SqliteStatement::Step::error) return Status::notADatabase;
  for (const std::string& name : names) {
    if (hasColumns(db, name)) return Status::done;
  }
  return Status::noUserDictTables;
}

UserDictFileResult exportUserDict(const std::string& dataFolder, const std::string& target) {
  const std::string user = withSlash(dataFolder) + std::string(kUserDictFile);
  if (!isRegularFile(user)) return {Status::noUserDict, {}, {}};
  SqliteDb live(user, SqliteDb::Mode::readWrite);
  if (!live.isOpen()) return failure(live.error());

  const fs::path to(target);
  const std::string folder = to.has_parent_path() ? to.parent_path().string() : ".";
  std::string error;
  const std::string temporary = makeTemporary(folder + "/." + to.filename().string() + ".XXXXXX", &error);
  if (temporary.empty()) return failure(error);
  if (!copyDatabase(live, temporary, &error) || !renameOver(temporary, target, &error)) {
    removeDatabaseFile(temporary);
    return failure(error);
  }
  return {};
}

UserDictFileResult importUserDict(const std::string& dataFolder, const std::string& source,
                                  std::chrono::system_clock::time_point now) {
  const std::string folder = withSlash(dataFolder);
  const std::string user = folder + std::string(kUserDictFile);
  const Status check = checkUserDictFile(source);
  if (check != Status::done) return {check, {}, {}};
  const bool hadUserDict = isRegularFile(user);
  std::error_code same;
  if (hadUserDict && fs::equivalent(source, user, same)) return {};

  // 1. The new content, in the page size user.db has.
  std::string error;
  std::error_code noTemp;
  const std::string temporary =
      makeTemporary((fs::temp_directory_path(noTemp) / "zanvo-user-db-import.XXXXXX").string(), &error);
  if (temporary.empty()) return failure(error);
  struct Cleanup {
    std::string path;
    ~Cleanup() { removeDatabaseFile(path); }
  } cleanup{temporary};
  {
    SqliteDb chosen(source, SqliteDb::Mode::readOnly);
    if (!copyDatabase(chosen, temporary, &error)) return failure(error);
  }
  if (hadUserDict) {
    std::optional<int64_t> wanted;
    {
      SqliteDb live(user, SqliteDb::Mode::readWrite);
      wanted = pageSize(live);
      if (!wanted) return failure(live.error());
    }
    SqliteDb copy(temporary, SqliteDb::Mode::readWrite);
    if (pageSize(copy) != wanted) {
      // A pragma takes no parameters; the value is a number we read ourselves.
      if (!copy.exec("PRAGMA page_size = " + std::to_string(*wanted)) || !copy.exec("VACUUM")) {
        return failure(copy.error());
      }
      if (pageSize(copy) != wanted) return failure("cannot convert the page size to " + std::to_string(*wanted));
    }
  }

  // 2. The snapshot of what is there now.
  std::string snapshot;
  if (hadUserDict) {
    snapshot = claimSnapshotName(folder, now, &error);
    if (snapshot.empty()) return failure(error);
    SqliteDb live(user, SqliteDb::Mode::readWrite);
    if (!copyDatabase(live, snapshot, &error)) {
      removeDatabaseFile(snapshot);
      return failure(error);
    }
  }

  // 3. The new content into the live file, in one transaction.
  {
    SqliteDb live(user, SqliteDb::Mode::readWriteCreate);
    SqliteDb copy(temporary, SqliteDb::Mode::readOnly);
    if (!live.restoreFrom(copy)) {
      error = live.error();
      if (!snapshot.empty()) removeDatabaseFile(snapshot);
      return failure(error);
    }
  }
  return {Status::done, {}, snapshot};
}

}  // namespace zanvo::tables
