#include "ZanvoMac3Setting/backup/restore_transaction.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using zanvo::testing::readFile;
using zanvo::testing::writeFile;
using Files = std::map<std::string, std::string>;

class RestoreTransactionTest : public ::testing::Test {
 protected:
  RestoreTransactionTest() {
    put("data/config.plist", "old config");
    put("data/custom.db", "old db");
    put("data/custom.db-wal", "old log");
    put("docs/BootButtons/BootButtons.plist", "old boot");
    put("new/config.plist", "new config");
    put("new/custom.db", "new db");
    put("new/boot", "new boot");
    put("new/scheme", "new scheme");
  }

  std::string path(const std::string& name) const { return dir.file(name); }
  void put(const std::string& name, std::string_view bytes) {
    fs::create_directories(fs::path(path(name)).parent_path());
    writeFile(path(name), bytes);
  }
  // Every file below data/ and docs/, the transaction's own included.
  Files files() const {
    Files out;
    for (const char* root : {"data", "docs"}) {
      if (!fs::exists(path(root))) continue;
      for (const auto& e : fs::recursive_directory_iterator(path(root))) {
        if (e.is_regular_file()) out[fs::relative(e.path(), dir.path()).string()] = readFile(e.path());
      }
    }
    return out;
  }
  std::string journal() const { return path("data/") + kRestoreJournalName; }

  // The entries of one restore: two replacements, a new file in a new
  // folder, a removal, and a removal of a file that is not there.
  void fill(RestoreTransaction& t) const {
    t.replace(path("data/config.plist"), path("new/config.plist"));
    t.replace(path("docs/BootButtons/BootButtons.plist"), path("new/boot"));
    t.replace(path("docs/KeyMaps/小鹤.plist"), path("new/scheme"));
    t.remove(path("data/custom.db-wal"));
    t.remove(path("data/custom.db-shm"));
    t.replace(path("data/custom.db"), path("new/custom.db"));
  }

  // Runs a transaction in a child process that dies before applying entry
  // `dieBefore`, as a killed program would.
  void dieHalfWay(size_t dieBefore) const {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RestoreTransaction t(journal());
      fill(t);
      t.setBeforeApply([dieBefore](size_t index) {
        if (index == dieBefore) ::_exit(0);
        return true;
      });
      if (!t.stage()) ::_exit(2);
      for (size_t i = 0; i < t.size(); ++i) t.apply(i);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  zanvo::testing::ScratchDir dir;
};

TEST_F(RestoreTransactionTest, PutsEveryFileInPlace) {
  RestoreTransaction t(journal());
  fill(t);
  ASSERT_TRUE(t.stage()) << t.error();
  EXPECT_TRUE(fs::exists(journal()));
  for (size_t i = 0; i < t.size(); ++i) ASSERT_TRUE(t.apply(i)) << t.error();
  ASSERT_TRUE(t.commit());
  EXPECT_EQ(files(), (Files{{"data/config.plist", "new config"},
                            {"data/custom.db", "new db"},
                            {"docs/BootButtons/BootButtons.plist", "new boot"},
                            {"docs/KeyMaps/小鹤.plist", "new scheme"}}))
      << "nothing of the transaction's own is left";
  EXPECT_EQ(readFile(path("new/boot")), "new boot") << "the sources stay";
}

TEST_F(RestoreTransactionTest, RollingBackAtAnyPointRestoresTheOldFiles) {
  const Files before = files();
  for (size_t applied = 0; applied <= 6; ++applied) {
    SCOPED_TRACE(applied);
    RestoreTransaction t(journal());
    fill(t);
    ASSERT_TRUE(t.stage()) << t.error();
    for (size_t i = 0; i < applied; ++i) ASSERT_TRUE(t.apply(i)) << t.error();
    t.rollback();
    EXPECT_EQ(files(), before);
  }
  {
    RestoreTransaction dropped(journal());
    fill(dropped);
    ASSERT_TRUE(dropped.stage());
    ASSERT_TRUE(dropped.apply(0));
  }
  EXPECT_EQ(files(), before) << "a transaction dropped half-way rolls back";
}

TEST_F(RestoreTransactionTest, StagingThatFailsChangesNothing) {
  const Files before = files();
  {
    put("docs/KeyMaps", "a file where a folder must be");
    RestoreTransaction t(journal());
    fill(t);
    EXPECT_FALSE(t.stage());
    EXPECT_THAT(t.error(), ::testing::HasSubstr("KeyMaps"));
    fs::remove(path("docs/KeyMaps"));
  }
  EXPECT_EQ(files(), before);
  {
    fs::create_directories(path("data/custom.db-shm"));
    RestoreTransaction t(journal());
    fill(t);
    EXPECT_FALSE(t.stage()) << "a folder where a file must go";
    fs::remove(path("data/custom.db-shm"));
  }
  EXPECT_EQ(files(), before);
  {
    RestoreTransaction t(journal());
    t.replace(path("data/config.plist"), path("new/missing"));
    EXPECT_FALSE(t.stage());
  }
  EXPECT_EQ(files(), before);
}

TEST_F(RestoreTransactionTest, TheNextStartUndoesWhatADeadProcessLeft) {
  const Files before = files();
  for (size_t dieBefore : {0, 1, 3, 5}) {
    SCOPED_TRACE(dieBefore);
    dieHalfWay(dieBefore);
    EXPECT_TRUE(fs::exists(journal()));
    const RestoreTransaction::Recovery recovery = RestoreTransaction::recover(journal());
    EXPECT_TRUE(recovery.found);
    EXPECT_EQ(recovery.state, "applying");
    EXPECT_THAT(recovery.problems, ::testing::IsEmpty());
    EXPECT_EQ(files(), before);
  }
  EXPECT_FALSE(RestoreTransaction::recover(journal()).found) << "nothing left to do";
}

TEST_F(RestoreTransactionTest, RecoveryCleansUpAfterTheLastRename) {
  const std::string id(32, 'a');
  put("data/.config.plist.restore-" + id + ".old", "old config");
  put("data/config.plist", "new config");
  writeFile(journal(), R"({"id": ")" + id + R"(", "state": "committed",
      "entries": [{"target": ")" + path("data/config.plist") + R"(", "new": true, "old": true}]})");
  const RestoreTransaction::Recovery recovery = RestoreTransaction::recover(journal());
  EXPECT_EQ(recovery.state, "committed");
  EXPECT_EQ(files(), (Files{{"data/config.plist", "new config"},
                            {"data/custom.db", "old db"},
                            {"data/custom.db-wal", "old log"},
                            {"docs/BootButtons/BootButtons.plist", "old boot"}}));
}

TEST_F(RestoreTransactionTest, RecoveryOfAStagingJournalTouchesNoTarget) {
  const Files before = files();
  const std::string id(32, 'b');
  // Died while staging: some new files beside their targets, no rename yet.
  put("data/.config.plist.restore-" + id + ".new", "new config");
  put("data/.config.plist.restore-" + id + ".old", "old config");
  writeFile(journal(), R"({"id": ")" + id + R"(", "state": "staging",
      "entries": [{"target": ")" + path("data/config.plist") + R"(", "new": true, "old": false},
                  {"target": ")" + path("docs/KeyMaps/x.plist") + R"(", "new": true, "old": false}]})");
  const RestoreTransaction::Recovery recovery = RestoreTransaction::recover(journal());
  EXPECT_EQ(recovery.state, "staging");
  EXPECT_EQ(files(), before);
}

TEST_F(RestoreTransactionTest, AJournalItCannotReadIsKeptAside) {
  writeFile(journal(), "{\"id\": \"../../x\", \"state\": \"applying\", \"entries\": []}");
  const Files before = files();
  const RestoreTransaction::Recovery recovery = RestoreTransaction::recover(journal());
  EXPECT_TRUE(recovery.found);
  ASSERT_EQ(recovery.problems.size(), 1u);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(files().size(), before.size()) << "moved aside, nothing else touched";
}

}  // namespace
}  // namespace zanvo::setting
