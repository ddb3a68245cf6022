// What the user taught survives the end of the process that learned it: a
// SIGKILL right after a write returned, a SIGKILL in the middle of learning,
// closing the databases, journal files left behind, and a damaged user file.
// The learning runs in a helper process (testing/helpers/database_helper.cpp)
// in the test's own data folder; this process then plays the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/child_process.h"
#include "engine/testing/database_test_base.h"
#include "engine/testing/fake_spell_checker.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::queryRows;
using testing::Rows;
using testing::runSql;

// Sends a command to the helper and expects its answer.
void ask(ChildProcess& child, const std::string& command, const std::string& expected = "ok") {
  ASSERT_TRUE(child.writeLine(command)) << command;
  auto reply = child.readLine();
  ASSERT_TRUE(reply) << "no answer to " << command;
  ASSERT_EQ(*reply, expected) << command;
}

std::unique_ptr<ChildProcess> startHelper() {
  return std::make_unique<ChildProcess>(ZANVO_DATABASE_HELPER, std::vector<std::string>{});
}

// The rows (code, weight) of each word 词语<k> of the full-pinyin table.
using LearnedWords = std::map<long, std::set<std::pair<std::string, int>>>;

LearnedWords learnedWords(const fs::path& userDb) {
  LearnedWords words;
  for (const auto& row : queryRows(userDb,
                                   "SELECT Py, Word, CAST(Weight AS INTEGER) FROM \"Quanpin\" "
                                   "WHERE Word LIKE '词语%'")) {
    words[std::stol(row[1].substr(std::string("词语").size()))].emplace(row[0], std::stoi(row[2]));
  }
  return words;
}

// The rows that learning 词语<k> once leaves: its code, the code without the
// apostrophe and the initials (raised twice).
std::set<std::pair<std::string, int>> wholeWord(long k) {
  return {{"ci'yu" + std::to_string(k), 1}, {"ciyu" + std::to_string(k), 1}, {"cy", 2}};
}

// Every word from `first` to `lastStored` is whole; the word after it (the
// one whose learning was cut off) is whole or absent; no other word exists.
void expectLearnedUpTo(const fs::path& userDb, long first, long lastStored) {
  const LearnedWords words = learnedWords(userDb);
  for (long k = first; k <= lastStored; ++k) {
    auto it = words.find(k);
    ASSERT_NE(it, words.end()) << "word " << k << " was reported learned but is lost";
    EXPECT_EQ(it->second, wholeWord(k)) << "word " << k;
  }
  if (auto cut = words.find(lastStored + 1); cut != words.end()) {
    EXPECT_EQ(cut->second, wholeWord(lastStored + 1))
        << "word " << lastStored + 1 << " half learned";
  }
  for (const auto& [k, rows] : words) {
    if (k >= first) {
      EXPECT_LE(k, lastStored + 1) << "word " << k << " was never learned";
    }
  }
  EXPECT_EQ(queryRows(userDb, "PRAGMA quick_check")[0][0], "ok");
}

class DurabilityTest : public testing::DatabaseTest {
 protected:
  // The reload links keys.db too.
  void reloadWithKeyStatistics() { ASSERT_TRUE(db.needsReloadDBLink(config)); }

  // Names in the data folder that contain `part`.
  std::vector<std::string> dataFilesWith(const std::string& part) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders.dataFile(""))) {
      const std::string name = entry.path().filename().string();
      if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

TEST_F(DurabilityTest, WritesThatReturnedSurviveAKill) {
  {
    auto child = startHelper();
    for (int i = 0; i < 3; ++i) {
      ask(*child, "learn ni'hao 你好 ni hao");
      ask(*child, "think 你 好");
      ask(*child, "count 5");
    }
    // The writes sit in the write-ahead logs: the next start must replay them.
    ASSERT_TRUE(fs::exists(folders.dataFile("user.db-wal")));
    child->kill();
  }

  reloadWithKeyStatistics();
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("ni'hao", {})), ElementsAre("你好"));
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nh", {})), ElementsAre("你好"));
  EXPECT_EQ(queryRows(folders.dataFile("user.db"),
                      "SELECT Py, CAST(Weight AS INTEGER) FROM \"Quanpin\" ORDER BY Py"),
            (Rows{{"nh", "6"}, {"ni'hao", "3"}, {"nihao", "3"}}));
  EXPECT_THAT(texts(db.think("你")), ElementsAre("好"));
  EXPECT_EQ(queryRows(folders.dataFile("think.db"), "SELECT \"count\" FROM \"Think\""),
            (Rows{{"2"}}));
  EXPECT_EQ(db.allCount(9, 3, 2024, KeyLoggerType::KEY), 15);
}

TEST_F(DurabilityTest, TheUserFilesAreFlushedAtEveryCommit) {
  // A power cut cannot be staged here; what protects against it is a flush
  // of the write-ahead log at each commit (synchronous FULL = 2).
  reloadWithKeyStatistics();
  for (const auto& link : {db.userDBQueue(), db.thinkDBQueue(), db.keyLoggerDBQueue()}) {
    ASSERT_TRUE(link && link->isOpen());
    SCOPED_TRACE(*link->path());
    auto mode = link->rawQuery("PRAGMA journal_mode", {});
    ASSERT_TRUE(mode && mode->moveToFirst());
    EXPECT_EQ(mode->getString(0), "wal");
    auto sync = link->rawQuery("PRAGMA synchronous", {});
    ASSERT_TRUE(sync && sync->moveToFirst());
    EXPECT_EQ(sync->getInt(0), 2);
  }
}

TEST_F(DurabilityTest, AKillWhileLearningLosesNoReportedWordAndHalvesNone) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  long next = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto child = startHelper();
    ASSERT_TRUE(child->writeLine("learn-words " + std::to_string(next) + " 100000"));
    long lastStored = next - 1;
    auto takeReport = [&](const std::string& line) {
      ASSERT_EQ(line, "ok " + std::to_string(lastStored + 1));
      ++lastStored;
    };
    const int reportsBeforeKill = std::uniform_int_distribution<int>(1, 30)(random);
    for (int i = 0; i < reportsBeforeKill; ++i) {
      auto line = child->readLine();
      ASSERT_TRUE(line);
      takeReport(*line);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random)));
    child->kill();
    // Reports written before the kill count as returned writes too.
    for (const std::string& line : child->readRemainingLines()) takeReport(line);

    expectLearnedUpTo(folders.dataFile("user.db"), next, lastStored);
    if (HasFailure()) return;
    next = lastStored + 2;
  }
}

TEST_F(DurabilityTest, ClosingPutsEveryWriteIntoTheFilesAndLeavesNoJournal) {
  auto child = startHelper();
  ask(*child, "learn ni'hao 你好 ni hao");
  ask(*child, "learn ni'hao 你好 ni hao");
  ask(*child, "think 你 好");
  ask(*child, "count 5");
  ask(*child, "close");

  // The process still runs, but holds nothing open: no journal is left and
  // the files alone hold the work, so a copy of one (an export, a backup)
  // or a file that the settings program writes in its place loses nothing.
  EXPECT_THAT(dataFilesWith("-wal"), ::testing::IsEmpty());
  EXPECT_THAT(dataFilesWith("-shm"), ::testing::IsEmpty());
  const fs::path copy = folders.dataHome() / "copy.db";
  fs::copy_file(folders.dataFile("user.db"), copy);
  EXPECT_EQ(
      queryRows(copy, "SELECT Word, CAST(Weight AS INTEGER) FROM \"Quanpin\" WHERE Py='nihao'"),
      (Rows{{"你好", "2"}}));

  // The same process links again and goes on learning.
  ask(*child, "reload");
  ask(*child, "learn ta 他");
  child->kill();

  reloadWithKeyStatistics();
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nihao", {})), ElementsAre("你好"));
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("ta", {})), ElementsAre("他"));
  EXPECT_THAT(texts(db.think("你")), ElementsAre("好"));
  EXPECT_EQ(db.allCount(KeyLoggerType::KEY), 5);
}

TEST_F(DurabilityTest, ClosingWaitsForALearningWriteUnderWay) {
  ASSERT_TRUE(db.needsReloadDBLink(config));
  std::atomic<long> stored{0};
  std::atomic<long> failedAt{-1};
  std::thread learner([&] {
    for (long k = 0;; ++k) {
      CodeTable word("ci'yu" + std::to_string(k), "词语" + std::to_string(k), 1);
      word.pyList = {"ci", "yu"};
      if (!db.updateTableToUserDict(word, false, false)) {
        failedAt = k;
        return;
      }
      stored = k + 1;
    }
  });
  while (stored.load() < 10 && failedAt.load() < 0) std::this_thread::yield();
  const bool failedBeforeTheClose = failedAt.load() >= 0;
  db.closeDatabase();
  learner.join();
  ASSERT_FALSE(failedBeforeTheClose);

  // Every learning either finished before the close or found the links gone
  // and wrote nothing.
  const LearnedWords words = learnedWords(folders.dataFile("user.db"));
  EXPECT_EQ(words.count(failedAt.load()), 0u) << "word " << failedAt << " failed but left rows";
  expectLearnedUpTo(folders.dataFile("user.db"), 0, failedAt.load() - 1);
}

TEST_F(DurabilityTest, TheNextStartOpensWhateverJournalsAreLeft) {
  struct Case {
    const char* name;
    // Leaves journal files beside user.db, which holds 你好 under nihao.
    std::function<void(const testing::DataFolders&)> leave;
    bool learnedInTheJournal;
  };
  const Case cases[] = {
      {"journals of a killed process",
       [](const testing::DataFolders&) {
         auto child = startHelper();
         ask(*child, "learn ta 他");
         child->kill();
       },
       true},
      {"an index without a log",
       [](const testing::DataFolders& f) {
         testing::writeFile(f.dataFile("user.db-shm"), std::string(32768, '\x5a'));
       },
       false},
      {"empty journals",
       [](const testing::DataFolders& f) {
         testing::writeFile(f.dataFile("user.db-wal"), "");
         testing::writeFile(f.dataFile("user.db-shm"), "");
       },
       false},
      {"a log of junk",
       [](const testing::DataFolders& f) {
         std::mt19937 random(7);
         std::string junk(8192, '\0');
         for (char& c : junk) c = static_cast<char>(random());
         testing::writeFile(f.dataFile("user.db-wal"), junk);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DataFolders caseFolders;
    {
      auto child = startHelper();
      ask(*child, "learn ni'hao 你好 ni hao");
      ask(*child, "learn ni'hao 你好 ni hao");
      ask(*child, "close");
    }
    c.leave(caseFolders);

    ZEDatabase next;
    ASSERT_TRUE(next.needsReloadDBLink(config));
    EXPECT_THAT(next.openLinks(), Contains("user.db"));
    EXPECT_THAT(texts(next.getCodeTableOrderedByWeightInUserDB("nihao", {})), ElementsAre("你好"));
    if (c.learnedInTheJournal) {
      EXPECT_THAT(texts(next.getCodeTableOrderedByWeightInUserDB("ta", {})), ElementsAre("他"));
    }
    EXPECT_TRUE(next.updateTableToUserDict(CodeTable("wo", "我", 1), false, false));
    next.closeDatabase();
    for (const auto& entry : fs::directory_iterator(caseFolders.dataFile(""))) {
      EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos);
    }
    EXPECT_EQ(queryRows(caseFolders.dataFile("user.db"), "PRAGMA quick_check")[0][0], "ok");
  }
}

TEST_F(DurabilityTest, ADamagedUserFileIsSetAsideWhileTheShippedDataAnswers) {
  constexpr int32_t zhong = ShengMu::zh | YunMu::ong;
  constexpr int32_t guo = ShengMu::g | YunMu::uo;
  runSql(folders.resourceFile("superJP.db"),
         {"CREATE TABLE jw2 (p1 INTEGER, p2 INTEGER, Word TEXT)",
          "INSERT INTO jw2 VALUES (" + std::to_string(zhong) + ", " + std::to_string(guo) +
              ", '中国|50')"});
  runSql(folders.resourceFile("english.db"),
         {"CREATE TABLE CodeTable (\"Table\" TEXT, \"Code\" TEXT, \"Weight\" INTEGER)",
          "INSERT INTO CodeTable VALUES ('hello', 'hello', 1)"});
  testing::ScopedSpellChecker noChecker(std::make_shared<testing::FakeSpellChecker>());

  // A user dictionary of many pages, as after months of learning.
  std::vector<std::string> filling = {
      "CREATE TABLE \"Quanpin\" ('Py' TEXT NOT NULL ,'Word' TEXT NOT NULL ,'Weight' double NOT "
      "NULL , 'New' BOOL NOT NULL DEFAULT true)",
      "BEGIN"};
  for (int i = 0; i < 400; ++i) {
    filling.push_back("INSERT INTO \"Quanpin\" VALUES ('ci" + std::to_string(i) + "', '" +
                      std::string(40, 'w') + std::to_string(i) + "', 3, 0)");
  }
  filling.push_back("COMMIT");

  struct Case {
    const char* name;
    const char* file;
    std::function<std::string(const std::string&)> damage;
  };
  std::mt19937 random(11);
  auto randomBytes = [&](size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  const Case cases[] = {
      {"user.db cut off in the middle", "user.db",
       [](const std::string& whole) { return whole.substr(0, whole.size() / 2 + 100); }},
      {"user.db overwritten with random bytes", "user.db",
       [&](const std::string& whole) { return randomBytes(whole.size()); }},
      {"think.db overwritten with random bytes", "think.db",
       [&](const std::string&) { return randomBytes(20000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DataFolders caseFolders;
    fs::copy_file(folders.resourceFile("superJP.db"), caseFolders.resourceFile("superJP.db"));
    fs::copy_file(folders.resourceFile("english.db"), caseFolders.resourceFile("english.db"));
    runSql(caseFolders.dataFile("user.db"), filling);
    runSql(caseFolders.dataFile("think.db"), {"CREATE TABLE t (x)"});
    const fs::path target = caseFolders.dataFile(c.file);
    const std::string damaged = c.damage(testing::readFile(target));
    testing::writeFile(target, damaged);

    ZEDatabase next;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(next.needsReloadDBLink(config));
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, HasSubstr(target.string() + " is damaged; moved to"));

    // The damaged file is kept as it was, under a new name.
    std::vector<std::string> setAside;
    for (const auto& entry : fs::directory_iterator(caseFolders.dataFile(""))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(std::string(c.file) + ".corrupt-")) setAside.push_back(name);
    }
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(testing::readFile(caseFolders.dataFile(setAside[0])), damaged);

    // The shipped data answers, and the fresh files learn.
    EXPECT_THAT(next.openLinks(), ElementsAre("think.db", "user.db", "keys.db", "superJP.db", "english.db"));
    EXPECT_THAT(texts(next.getSuperSPFromDB("zg", {{zhong}, {guo}})), ElementsAre("中国"));
    EXPECT_THAT(texts(next.getEnglish("hello", false, 5)), Contains("hello"));
    EXPECT_TRUE(next.updateTableToUserDict(CodeTable("ta", "他", 1), false, false));
    EXPECT_THAT(texts(next.getCodeTableOrderedByWeightInUserDB("ta", {})), ElementsAre("他"));
    EXPECT_TRUE(next.updateThinkDB("你", "好"));
    EXPECT_THAT(texts(next.think("你")), ElementsAre("好"));
  }
}

}  // namespace
}  // namespace zanvo
