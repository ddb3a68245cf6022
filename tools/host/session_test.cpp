// The host over the shipped data: start, choices and learning, batch lines,
// plans and the interactive keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/input_method_config_manager.h"
#include "engine/database/ze_database.h"
#include "engine/testing/test_env.h"
#include "engine/utils/resource_locator.h"
#include "tables/code_table_rebuild.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "tools/host/batch.h"
#include "tools/host/composition.h"
#include "tools/host/engine_session.h"
#include "tools/host/interactive.h"

namespace zanvo::host {
namespace {

namespace fs = std::filesystem;
using zanvo::testing::readFile;
using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

std::string describe(const CodeTableList& list) {
  std::string text;
  for (const auto& c : list) text += c->table + "(" + c->code + " " + c->from.toString() + ") ";
  return text;
}

// The index of the first candidate with `table`, or the list's size.
size_t indexOf(const CodeTableList& list, const std::string& table) {
  size_t i = 0;
  while (i < list.size() && list[i]->table != table) ++i;
  return i;
}

// Once the session's learning writes are done.
bool learned(EngineSession& session, const std::string& code, const std::string& table) {
  session.engine().finishLearning();
  return ZEDatabase::shared().isCodeTableInDatabase(CodeTable(code, table));
}

class HostSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ResourceLocator::pathForResource("zvo", "binlm"))
        << "no shipped data in " << ResourceLocator::resourceDir();
  }
  std::unique_ptr<EngineSession> start(std::optional<InputPlan> plan = std::nullopt) {
    return EngineSession::start({dir_.path().string(), dir_.file("Documents"), std::move(plan)});
  }
  std::string dataFile(const std::string& name) const { return dir_.file("ZanvoMac3/" + name); }

  ScratchDir dir_;
};

TEST_F(HostSessionTest, StartSeedsCustomPhrasesOnceAndKeepsTheUsersFile) {
  {
    auto session = start();
    EXPECT_TRUE(session->decoderReady());
    EXPECT_EQ(session->plan().label(), "quanpin");
    EXPECT_EQ(readFile(dataFile("custom.db")), readFile(*ResourceLocator::pathForResource("custom", "db")));
  }
  writeFile(dataFile("custom.db"), "the user's own file");
  auto session = start();
  EXPECT_EQ(readFile(dataFile("custom.db")), "the user's own file");
}

// A start over a filled data folder, and its first keys, write nothing:
// every file keeps its inode, size and time, and nothing is added.
TEST_F(HostSessionTest, AStartWithAFilledFolderWritesNothing) {
  struct Seen {
    fs::file_time_type time;
    uintmax_t size;
    bool operator==(const Seen&) const = default;
  };
  auto folder = [&] {
    std::map<std::string, Seen> seen;
    for (const auto& entry : fs::directory_iterator(dir_.file("ZanvoMac3"))) {
      seen[entry.path().filename().string()] = {entry.last_write_time(), entry.file_size()};
    }
    return seen;
  };
  auto typeOneLine = [](EngineSession& session) {
    std::istringstream in("nihao\n");
    std::ostringstream out;
    runBatch(session, in, out, {});
    return out.str();
  };
  {
    auto session = start();
    EXPECT_EQ(typeOneLine(*session).substr(0, 6), "你好");
  }
  const auto filled = folder();
  ASSERT_TRUE(filled.contains("PunctuationMapping.plist"));
  ASSERT_TRUE(filled.contains("user.db"));
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    auto session = start();
    EXPECT_EQ(typeOneLine(*session).substr(0, 6), "你好");
    session.reset();
    const auto now = folder();
    EXPECT_EQ(now.size(), filled.size());
    for (const auto& [name, seen] : filled) {
      ASSERT_TRUE(now.contains(name)) << name;
      EXPECT_TRUE(now.at(name) == seen) << name << " was written";
    }
  }
}

TEST_F(HostSessionTest, PartialChoicesAreLearnedAsOnePhrase) {
  auto session = start();
  Composition composition(*session);
  composition.type("nihao");
  const size_t ni = indexOf(composition.candidates(), "你");
  ASSERT_LT(ni, composition.candidates().size()) << describe(composition.candidates());
  EXPECT_EQ(composition.choose(ni), "你");
  EXPECT_EQ(composition.buffer(), "hao");
  EXPECT_FALSE(learned(*session, "nihao", "你")) << "nothing is written while keys are left";

  const size_t hao = indexOf(composition.candidates(), "号");
  ASSERT_LT(hao, composition.candidates().size()) << describe(composition.candidates());
  EXPECT_EQ(composition.choose(hao), "号");
  EXPECT_EQ(composition.buffer(), "");
  EXPECT_TRUE(composition.candidates().empty());
  EXPECT_TRUE(learned(*session, "nihao", "你号"));

  // The learned phrase comes back from the user dictionary.
  composition.type("nihao");
  const size_t phrase = indexOf(composition.candidates(), "你号");
  ASSERT_LT(phrase, composition.candidates().size()) << describe(composition.candidates());
  EXPECT_TRUE(composition.candidates()[phrase]->from.contains(FromType::USER));
}

TEST_F(HostSessionTest, EditingKeysRequeryAndForgetTheCollectedPhrase) {
  auto session = start();
  Composition composition(*session);
  composition.type("nihaoa");
  composition.backspace();
  EXPECT_EQ(composition.buffer(), "nihao");
  EXPECT_TRUE(sameRecords(composition.candidates(), session->query("nihao"))) << describe(composition.candidates());

  ASSERT_TRUE(composition.choose(indexOf(composition.candidates(), "你")));
  composition.backspace();  // "ha": the first choice no longer belongs to a phrase
  ASSERT_TRUE(composition.choose(0));
  EXPECT_EQ(composition.buffer(), "");
  EXPECT_FALSE(learned(*session, "niha", "你" + std::string("哈")));

  composition.type("ni");
  composition.clear();
  EXPECT_EQ(composition.buffer(), "");
  EXPECT_TRUE(composition.candidates().empty());
  composition.backspace();  // nothing on an empty buffer
  EXPECT_EQ(composition.buffer(), "");
  EXPECT_FALSE(composition.choose(0).has_value());
}

TEST_F(HostSessionTest, BatchPrintsOneWellFormedLinePerInputLine) {
  auto session = start();
  std::istringstream in("nihao\n\nwoaibeijingtiananmen\r\n");
  std::ostringstream out;
  EXPECT_EQ(runBatch(*session, in, out, {}), 3u);
  std::istringstream lines(out.str());
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 3u) << out.str();
  EXPECT_EQ(rows[0][0], "你好");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"", "0.000", "0.000"}));
  EXPECT_EQ(rows[2][0], "我爱北京天安门");
  for (const auto& row : {rows[0], rows[2]}) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_GE(std::stod(row[1]), std::stod(row[2]));
    EXPECT_GT(std::stod(row[2]), 0.0);
  }
  EXPECT_FALSE(learned(*session, "nihao", "你好")) << "batch learns only when asked";

  std::istringstream again("woaibeijingtiananmen\n");
  std::ostringstream sentences;
  runBatch(*session, again, sentences, {.sentence = true});
  EXPECT_EQ(sentences.str().substr(0, sentences.str().find('\t')), "我爱北京天安门");
}

TEST_F(HostSessionTest, BatchLearnsTheFirstCandidateWhenAsked) {
  auto session = start();
  std::istringstream in("nihao\n");
  std::ostringstream out;
  runBatch(*session, in, out, {.learn = true});
  EXPECT_TRUE(learned(*session, "nihao", "你好"));
}

TEST_F(HostSessionTest, WubiPlanImportsTheShippedTableOnce) {
  auto session = start();
  ASSERT_FALSE(fs::exists(dataFile("mainCodeTable.database")));
  session->setPlan(*findPlan("wubi"));
  EXPECT_TRUE(fs::exists(dataFile("mainCodeTable.database")));
  EXPECT_EQ(session->plan().label(), "wubi");
  auto notes = session->takeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("imported"), std::string::npos);
  EXPECT_EQ(session->sentence("wqvb"), "") << "a code table has no sentence";
  auto list = session->query("wqvb");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]->table, "你好") << describe(list);
  EXPECT_TRUE(list[0]->from.contains(FromType::MAIN));
}

TEST_F(HostSessionTest, AnExistingCodeTableIsTheUsers) {
  fs::create_directories(dataFile(""));
  writeFile(dir_.file("mine.txt"), "甲\twqvb\n乙\twqvc\n");
  tables::SilentProgress progress;
  ASSERT_TRUE(tables::rebuildCodeTable(dir_.file("mine.txt"), *ResourceLocator::pathForResource("codetable", "database"),
                                       dataFile("mainCodeTable.database"), false, progress)
                  .success);
  auto session = start(findPlan("wubi"));
  EXPECT_TRUE(session->takeNotes().empty());
  auto list = session->query("wqvb");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]->table, "甲") << describe(list);
}

TEST_F(HostSessionTest, DoublePinyinPlanReadsKeysByTheScheme) {
  auto session = start(findPlan("自然码"));
  EXPECT_EQ(session->plan().label(), "自然码");
  EXPECT_EQ(session->sentence("woaibzjy"), "我爱北京");
  Composition composition(*session);
  composition.type("nihk");
  ASSERT_FALSE(composition.candidates().empty());
  EXPECT_EQ(composition.candidates()[0]->table, "你好") << describe(composition.candidates());

  // Two characters use up four keys.
  composition.clear();
  composition.type("woaibzjy");
  const size_t woai = indexOf(composition.candidates(), "我爱");
  ASSERT_LT(woai, composition.candidates().size()) << describe(composition.candidates());
  composition.choose(woai);
  EXPECT_EQ(composition.buffer(), "bzjy");
}

TEST_F(HostSessionTest, InteractiveKeys) {
  auto session = start();
  InteractiveHost host(*session);
  auto text = [](char c) { return Key{Key::Kind::Text, c}; };
  for (char c : std::string("nihao")) EXPECT_TRUE(host.handle(text(c)));
  ASSERT_FALSE(host.composition().candidates().empty());
  const std::string first = host.composition().candidates()[0]->table;
  const std::string screen = host.render();
  EXPECT_NE(screen.find("buffer:    nihao"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 1. " + first + "  ["), std::string::npos) << screen;

  host.handle(text(' '));
  EXPECT_EQ(host.committed(), first);
  host.handle({Key::Kind::Backspace});  // the buffer is empty: edits the committed text
  EXPECT_EQ(host.committed(), first.substr(0, first.size() - 3));

  for (char c : std::string("shi")) host.handle(text(c));
  host.handle(text('='));  // the second page
  const size_t second = InteractiveHost::kPageSize + 1;
  ASSERT_GT(host.composition().candidates().size(), second);
  const std::string chosen = host.composition().candidates()[second]->table;
  host.handle(text('2'));
  EXPECT_EQ(host.committed(), first.substr(0, first.size() - 3) + chosen);

  host.handle(text('x'));
  host.handle({Key::Kind::Escape});
  EXPECT_EQ(host.composition().buffer(), "");
  host.handle(text('x'));
  host.handle({Key::Kind::Enter});
  EXPECT_EQ(host.committed(), first.substr(0, first.size() - 3) + chosen + "x");

  host.handle({Key::Kind::Tab});
  EXPECT_EQ(session->plan(), allPlans()[1]);
  EXPECT_NE(host.render().find("plan: " + allPlans()[1].label()), std::string::npos);
  EXPECT_FALSE(host.handle({Key::Kind::Quit}));
}

}  // namespace
}  // namespace zanvo::host
