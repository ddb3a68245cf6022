// The host's first start in the Wubi plan imports the shipped table into the
// data folder. Killed at any moment of that import, it leaves no table or a
// whole one, never a part that later starts would take as done.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/testing/child_process.h"
#include "engine/testing/gate.h"
#include "engine/testing/sanitized_build.h"
#include "engine/testing/test_env.h"

namespace zanvo::host {
namespace {

namespace fs = std::filesystem;
using zanvo::testing::ChildProcess;
using zanvo::testing::ScratchDir;

struct TableState {
  bool present = false;
  long rows = -1;
  bool indexed = false;
};

TableState tableAt(const std::string& path) {
  TableState state;
  if (!fs::exists(path)) return state;
  state.present = true;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM CodeTable", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      state.rows = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'CodeTable_index'", -1, &statement,
                           nullptr) == SQLITE_OK) {
      state.indexed = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return state;
}

// Names in `folder` that hold `part`.
int entriesWith(const std::string& folder, const std::string& part) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find(part) != std::string::npos) ++n;
  }
  return n;
}

class FirstImportKillTest : public ::testing::Test {
 protected:
  std::string database(const std::string& home) const { return home + "/ZanvoMac3/mainCodeTable.database"; }

  // A whole start on `home`: the first candidate line for "wqvb".
  std::optional<std::string> firstCandidate(const std::string& home) {
    ChildProcess host(ZANVO_HOST_PROGRAM, {"--batch", "--plan", "wubi", "--data-dir", home});
    host.writeLine("wqvb");
    auto line = host.readLine(std::chrono::seconds(60));
    host.wait();
    return line;
  }

  ScratchDir dir_;
};

TEST_F(FirstImportKillTest, AKilledImportLeavesNoTableOrAWholeOne) {
  const std::string wholeHome = dir_.file("whole");
  const auto start = std::chrono::steady_clock::now();
  auto line = firstCandidate(wholeHome);
  const auto wholeStart = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(line);
  EXPECT_EQ(line->substr(0, line->find('\t')), "你好");
  const TableState whole = tableAt(database(wholeHome));
  ASSERT_TRUE(whole.present && whole.indexed && whole.rows > 0);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(wholeStart).count();
  std::string home;
  // Each round kills at another moment; a sanitizer sees one such start
  // as well as eight.
  for (int round = 0; round < testing::repeats(8); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    home = dir_.file("killed-" + std::to_string(round));
    const std::string table = database(home);
    {
      ChildProcess host(ZANVO_HOST_PROGRAM, {"--batch", "--plan", "wubi", "--data-dir", home});
      // Once the import has begun, the kill lands anywhere in it (or after).
      const std::string temporary = table + ".import-" + std::to_string(host.pid());
      ASSERT_TRUE(testing::eventually([&] { return fs::exists(temporary) || fs::exists(table); }));
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest)(random)));
      host.kill();
    }
    const TableState state = tableAt(table);
    if (state.present) {
      EXPECT_TRUE(state.indexed) << "a table without its index was left";
      EXPECT_EQ(state.rows, whole.rows) << "a part of the table was left";
    }
    if (HasFailure()) return;
  }

  // The next start imports what is missing and clears the temporary file.
  line = firstCandidate(home);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->substr(0, line->find('\t')), "你好");
  EXPECT_EQ(entriesWith(home + "/ZanvoMac3", ".import-"), 0);
}

}  // namespace
}  // namespace zanvo::host
