#include "engine/database/database_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/utils/sqlite_client.h"

namespace zanvo {
namespace {

bool isDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string timeSuffix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

}  // namespace

DatabaseFileHealth checkDatabaseFile(const std::string& path) {
  if (!exists(path)) return DatabaseFileHealth::kMissing;
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  DatabaseFileHealth health = DatabaseFileHealth::kUnavailable;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, BundledSQLiteClientImpl::kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        const unsigned char* answer = sqlite3_column_text(statement, 0);
        bool ok = answer && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0;
        health = ok ? DatabaseFileHealth::kSound : DatabaseFileHealth::kDamaged;
      } else if (isDamageCode(rc)) {
        health = DatabaseFileHealth::kDamaged;
      }
    } else if (isDamageCode(rc)) {
      health = DatabaseFileHealth::kDamaged;
    }
    sqlite3_finalize(statement);
  } else if (isDamageCode(rc)) {
    health = DatabaseFileHealth::kDamaged;
  }
  sqlite3_close_v2(db);
  return health;
}

std::optional<std::string> setDamagedFileAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + timeSuffix();
  std::string target = base;
  for (int n = 2; exists(target) || exists(target + "-wal") || exists(target + "-shm") ||
                  exists(target + "-journal");
       ++n) {
    target = base + "-" + std::to_string(n);
  }
  // Journal files belong to the damaged file; left in place they would be
  // replayed into the fresh one. They go first, and everything goes back
  // when any move fails.
  std::vector<std::pair<std::string, std::string>> moved;
  auto undo = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::rename(it->second.c_str(), it->first.c_str());
    }
  };
  for (const char* suffix : kCompanions) {
    const std::string companion = path + suffix;
    if (!exists(companion)) continue;
    if (std::rename(companion.c_str(), (target + suffix).c_str()) != 0) {
      std::fprintf(stderr, "[ZEDatabase] cannot move %s aside: %s\n", companion.c_str(),
                   std::strerror(errno));
      undo();
      return std::nullopt;
    }
    moved.emplace_back(companion, target + suffix);
  }
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "[ZEDatabase] cannot move the damaged %s aside: %s\n", path.c_str(),
                 std::strerror(errno));
    undo();
    return std::nullopt;
  }
  return target;
}

}  // namespace zanvo
