// Lookups and learning on several threads while another thread reloads and
// closes the links: nothing may crash or touch a closed connection (run
// under AddressSanitizer by `make test-asan`).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo {
namespace {

using testing::DataFolders;
using testing::FakeConfig;
using testing::queryRows;
using testing::runSql;

TEST(ZEDatabaseConcurrencyTest, LookupsAndLearningSurviveReloadsAndCloses) {
  DataFolders folders;
  runSql(folders.dataFile("custom.db"),
         {"CREATE TABLE CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , "
          "\"Weight\" INTEGER NOT NULL DEFAULT 0,\"isContact\" integer not null default 0)",
          "INSERT INTO CodeTable VALUES ('dz', '地址', 1, 0)"});
  runSql(folders.resourceFile("smartHint.db"),
         {"CREATE TABLE Hint (key TEXT, value TEXT)", "INSERT INTO Hint VALUES ('ok', '好的|行')"});
  auto config = std::make_shared<FakeConfig>();
  ZEDatabase db;
  ASSERT_TRUE(db.needsReloadDBLink(config));

  std::atomic<int> running{4};
  std::atomic<int> learned{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        CodeTable word("ni'hao", "你好", 1);
        word.pyList = {"ni", "hao"};
        if (db.updateTableToUserDict(word, false, false)) learned.fetch_add(1);
        db.getCodeTableOrderedByWeightInUserDB("nihao", {});
        db.getCodeTableOrderedByWeightInUserDBAsync("nh", {}).get();
        db.getCustomCodeTableOrderedByWeight("dz");
        db.getSmartHint("ok");
        db.updateThinkDB("你", t % 2 ? "好" : "们");
        db.think("你");
        db.tryRemoveNewThink();
        db.addCount(1, KeyLoggerType::KEY, 2024, 1, 1);
        db.lookupCache().put("k" + std::to_string(i), {makeCodeTable("", "字")});
        db.lookupCache().find("k" + std::to_string(i / 2));
        if (i % 50 == 0) db.cleanCache();
      }
      running.fetch_sub(1);
    });
  }
  int reloads = 0;
  while (running.load() > 0) {
    db.closeDatabase();
    std::this_thread::yield();
    db.needsReloadDBLink(config);
    ++reloads;
    // The links stay open until a worker has learned through them (or all
    // are done): on a loaded machine the workers might otherwise only ever
    // meet closed links.
    const int before = learned.load();
    while (learned.load() == before && running.load() > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  for (auto& worker : workers) worker.join();
  EXPECT_GT(reloads, 0);
  EXPECT_GT(learned.load(), 0);

  // The files are whole afterwards and learning goes on.
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_EQ(db.openLinks().size(), 5u);
  ASSERT_TRUE(db.updateTableToUserDict(CodeTable("ta", "他", 1), false, false));
  EXPECT_EQ(queryRows(folders.dataFile("user.db"), "PRAGMA quick_check")[0][0], "ok");
  EXPECT_EQ(queryRows(folders.dataFile("user.db"),
                      "SELECT count(*) FROM \"Quanpin\" WHERE Py='ta'")[0][0],
            "1");
}

}  // namespace
}  // namespace zanvo
