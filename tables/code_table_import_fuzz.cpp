// libFuzzer target of the code-table text files a user imports (and the
// test host's first import of a shipped table): any bytes either import or
// fail with a status text, and a failed import leaves the database as it
// was. A first byte "A" imports an assist table, any other a main table.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tables/code_table_rebuild.h"
#include "tables/progress_sink.h"

namespace {

namespace fs = std::filesystem;

// The empty templates' schema, as the build makes them (tools/data/templates.cpp).
void makeTemplate(const fs::path& path, const char* schema) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::abort();
  }
  sqlite3_close(db);
}

struct Scratch {
  fs::path dir;
  Scratch() {
    dir = fs::temp_directory_path() / ("zanvo-table-fuzz-" + std::to_string(getpid()));
    fs::create_directories(dir);
    makeTemplate(dir / "codetable.database",
                 "CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
                 "\"Weight\" INTEGER NOT NULL DEFAULT 0)");
    makeTemplate(dir / "assist.database",
                 "CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
                 "\"Weight\" INTEGER NOT NULL DEFAULT 0);"
                 "CREATE TABLE \"TableCode\" (\"Table\" TEXT NOT NULL, \"Code\" TEXT NOT NULL, "
                 "\"Weight\" INTEGER NOT NULL DEFAULT 0);"
                 "CREATE INDEX \"CodeTable_index\" ON \"CodeTable\" (\"Code\");"
                 "CREATE INDEX \"TableCode_index\" ON \"TableCode\" (\"Table\")");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size < 1) return 0;
  const bool assist = data[0] == 'A';
  const fs::path text = scratch.dir / "table.txt";
  std::ofstream(text, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path target = scratch.dir / "imported.database";
  std::error_code ignored;
  fs::remove(target, ignored);
  zanvo::tables::SilentProgress progress;
  const auto outcome = zanvo::tables::rebuildCodeTable(
      text, scratch.dir / (assist ? "assist.database" : "codetable.database"), target, assist, progress);
  // Without success the old database (here: none) stays as it was.
  if (!outcome.success && fs::exists(target)) std::abort();
  if (outcome.success && !fs::exists(target)) std::abort();
  return 0;
}
