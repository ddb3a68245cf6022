/*
 * Runs the manager on a real SQLite file in a scratch folder and compares what it stores, the
 * progress it reports and the words it posts on the bus. The fixture's main thread runs posted
 * work in place, so an import is finished when the call returns; the worker-thread test uses a
 * queue that the test drains itself. Stored rows are read back with direct queries, past the
 * manager, so a check neither posts bus words nor depends on the code it checks. The last test
 * joins the manager to the engine and looks an imported word up there.
 */
#include "tables/extended_database_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/setting_config_manager.h"
#include "config/settings_command_receiver.h"
#include "engine/pyData/py_string.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/shipped_engine.h"
#include "platform/in_process_command_bus.h"
#include "tables/extended_schema.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Words = std::vector<std::string>;
using M = ExtendedDatabaseManager;

const std::string kCommands(kInputMethodChannel);

// `n` lines made by `line(i)`, each ended by LF.
template <typename Line>
std::string lines(size_t n, Line line) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += line(i);
    out += '\n';
  }
  return out;
}

// Ids 1, 2, 3, ... unless a test queues others first.
struct IdQueue {
  std::deque<int64_t> queued;
  int64_t next = 1;
  int64_t operator()() {
    // Queued ids do not advance `next`: after a queue has run dry, counting goes on where it stood
    // before.
    if (queued.empty()) return next++;
    const int64_t id = queued.front();
    queued.pop_front();
    return id;
  }
};

// Members are built in the order declared, and the manager's constructor already uses the paths,
// the config with its bus and the main thread, so it must stay below them.
class ExtendedDatabaseManagerTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the database exists by now; this adds just the folder for
  // the text files.
  ExtendedDatabaseManagerTest() { fs::create_directories(folder()); }

  fs::path folder() const { return fs::path(paths.documentsDir) / "赞沃输入法" / "Extended"; }
  fs::path database() const { return fs::path(paths.dataFolder()) / "extended.db"; }
  void writeList(const std::string& name, std::string_view text) const {
    testing::writeFile(folder() / (name + ".txt"), text);
  }
  Words commands() const { return bus.postedObjects(kCommands); }

  // Imports on this thread; the result of `finished`.
  std::optional<bool> import(const std::string& name) {
    // Captured by reference, which works because the callback has run before importList returns.
    // If it did not run, the caller would get nullopt, which equals neither true nor false in the
    // checks.
    std::optional<bool> result;
    manager.importList(name, sink, [&](bool ok) {
      EXPECT_FALSE(result.has_value()) << "finished runs once";
      result = ok;
    });
    return result;
  }

  // Every word row as "wN:p1 p2 ...|Word|Weight|typeof(Weight)|CellID".
  Words wordRows() const {
    Words out;
    for (int n = extended_schema::kFirstWordTable; n <= extended_schema::kLastWordTable; ++n) {
      std::string columns;
      // Joins the syllable columns with blanks. For n = 3 the text is p1 || ' ' || p2 || ' ' ||
      // p3, so an empty last syllable shows as a trailing blank.
      for (int k = 1; k <= n; ++k) columns += (k > 1 ? " || ' ' || p" : "p") + std::to_string(k);
      const std::string sql = "SELECT " + columns + ", Word, Weight, typeof(Weight), CellID, typeof(p1) FROM w" +
                              std::to_string(n) + " ORDER BY rowid";
      // Ordering by rowid gives the order of insertion within a table, and the outer loop puts w2
      // before w3. Expected lists must therefore be sorted by syllable count first, then by line.
      for (const auto& r : testing::queryRows(database(), sql)) {
        // The syllable columns are declared int, and SQLite turns number-like text into integers
        // in such columns; pinyin must come back as text.
        EXPECT_EQ(r[5], "text") << "syllables stay text";
        out.push_back("w" + std::to_string(n) + ":" + r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4]);
      }
    }
    return out;
  }
  // Gives the rows in stored order, unlike allLists(), which sorts by name.
  testing::Rows catalogue() const {
    return testing::queryRows(database(), "SELECT CellName, CellID, CellRowCount FROM CellsInfo ORDER BY rowid");
  }

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
  InlineMainThread main;
  IdQueue ids;
  // The lambda looks at `ids` at each draw, so a test can queue ids or reset the counter after the
  // manager has been made.
  M manager{config, config.sender(), main, [this] { return ids(); }};
  testing::RecordingProgress sink;
};

TEST_F(ExtendedDatabaseManagerTest, ConstructionMakesTheSchemaOnce) {
  // The names are sorted as text, which puts w10_index ahead of w2_index.
  EXPECT_EQ(testing::queryRows(database(), "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"),
            (testing::Rows{{"w10_index"},
                           {"w2_index"},
                           {"w3_index"},
                           {"w4_index"},
                           {"w5_index"},
                           {"w6_index"},
                           {"w7_index"},
                           {"w8_index"},
                           {"w9_index"}}));
  EXPECT_EQ(testing::queryRows(database(), "SELECT sql FROM sqlite_master WHERE name='w2'"),
            (testing::Rows{{"CREATE TABLE w2 (\"p1\" int NOT NULL,\"p2\" int NOT NULL,\"Word\" VARCHAR NOT NULL,"
                            "\"Weight\" double NOT NULL,\"CellID\" integer NOT NULL)"}}));
  EXPECT_EQ(testing::queryRows(database(), "SELECT sql FROM sqlite_master WHERE name='w3_index'"),
            (testing::Rows{{"CREATE INDEX w3_index ON w3 (\"p1\",\"p2\",\"p3\", \"Weight\" desc)"}}));
  writeList("a", "你好\tni'hao\n世界\tshi'jie\n");
  ASSERT_EQ(import("a"), true);
  // Its constructor runs the creation and index batches again on a file that already has a schema
  // and a list.
  M again(config, config.sender(), main);
  EXPECT_EQ(again.allLists(), (std::vector<CellDict>{{"a", 1, 2}})) << "a second manager changes nothing";
}

// The import's cases. Before each, a list of the same name holds one word;
// a failed import must leave it as it was, a successful one replaces it.
TEST_F(ExtendedDatabaseManagerTest, ImportCases) {
  // 5,000 lines without a tab, then one word at index 5000, whose weight is 1000001 + 5000 =
  // 1005001. This is the largest number of rejects that passes; the case that puts one more bad
  // line in front fails.
  const std::string rejects5000 = lines(5000, [](size_t) { return "坏行"; }) + "你好\tni'hao\n";
  // A one-syllable line such as "好\thao" is skipped: it gives no row but counts in rowCount. The
  // Weight column is declared double, so SQLite stores "12.5" and the default weights as real,
  // while "abc" and the empty field stay text. In the case with 600,000 lines the word is the last
  // one, at index 599999, which gives 1600000.
  const struct Case {
    const char* what;
    std::string text;
    bool success;
    std::string lastText;
    Words words = {};      // the new list's rows (its id is 2)
    int64_t rowCount = 0;  // the new list's CellRowCount
    Words messages = {};   // among the status texts
  } cases[] = {
      {"one line", "你好\tni'hao\n", false, std::string(M::kEncodingHint)},
      {"empty file", "", false, std::string(M::kEncodingHint)},
      {"undecodable bytes", "\x80\xFF\xFF\n\x80\xFF\n", false, std::string(M::kEncodingHint)},
      {"600000 lines",
       lines(M::kMaxLines - 1, [](size_t) { return "好\thao"; }) + "你好\tni'hao",
       true,
       "完成！",
       {"w2:ni hao|你好|1600000.0|real|2"},
       static_cast<int64_t>(M::kMaxLines)},
      {"600001 lines", lines(M::kMaxLines + 1, [](size_t) { return "好\thao"; }), false,
       "单个词库过大，请拆分后导入。"},
      {"weights from the line index, tables by syllables",
       "你好\tni'hao\n中华人民\tzhong'hua'ren'min\n好\thao\n再见\tzai'jian\t12.5\n再会\tzai'hui\tabc\n"
       "再说\tzai'shuo\t\n你好啊\tni'hao'\n",
       true,
       "完成！",
       {"w2:ni hao|你好|1000001.0|real|2", "w2:zai jian|再见|12.5|real|2", "w2:zai hui|再会|abc|text|2",
        "w2:zai shuo|再说||text|2", "w3:ni hao |你好啊|1000007.0|real|2",
        "w4:zhong hua ren min|中华人民|1000002.0|real|2"},
       7},
      {"rejected lines",
       "好\tni'hao\n你好\tNi'hao\n你好\tni hao\n\n你好\n你好\tni'hao\t1\t2\n你好\tni'hao\n",
       true,
       "完成！",
       {"w2:ni hao|你好|1000007.0|real|2"},
       1,
       {"第1行格式错误，跳过...\n\"好\tni'hao\"", "第2行格式错误，跳过...\n\"你好\tNi'hao\"",
        "第3行格式错误，跳过...\n\"你好\tni hao\"", "第4行格式错误，跳过...\n\"\"", "第5行格式错误，跳过...\n\"你好\"",
        "第6行格式错误，跳过...\n\"你好\tni'hao\t1\t2\""}},
      {"eleven syllables are skipped, ten with a trailing mark lost",
       "一二三四五六七八九十壹\ta'b'c'd'e'f'g'h'i'j'k\n一二三四五六七八九十\ta'b'c'd'e'f'g'h'i'j'\n"
       "一二三四五六七八九十\ta'b'c'd'e'f'g'h'i'j\n",
       true,
       "完成！",
       {"w10:a b c d e f g h i j|一二三四五六七八九十|1000003.0|real|2"},
       3},
      {"ü and other lower-case letters",
       "绿色\tlü'se\nÉcole\tla'e'co'le\n",
       true,
       "完成！",
       {"w2:lü se|绿色|1000001.0|real|2", "w4:la e co le|École|1000002.0|real|2"},
       2},
      {"CR, CR LF and the Unicode separators end lines",
       "你好\tni'hao\r再见\tzai'jian\r\n世界\tshi'jie\u2028中国\tzhong'guo\u2029",
       true,
       "完成！",
       {"w2:ni hao|你好|1000001.0|real|2", "w2:zai jian|再见|1000002.0|real|2", "w2:shi jie|世界|1000003.0|real|2",
        "w2:zhong guo|中国|1000004.0|real|2"},
       4},
      {"a byte-order mark is read",
       "\xEF\xBB\xBF你好\tni'hao\n世界\tshi'jie\n",
       true,
       "完成！",
       {"w2:ni hao|你好|1000001.0|real|2", "w2:shi jie|世界|1000002.0|real|2"},
       2},
      {"5000 rejects", rejects5000, true, "完成！", {"w2:ni hao|你好|1005001.0|real|2"}, 1},
      {"5001 rejects", "坏行\n" + rejects5000, false, "错误行数太多，请修正！"},
      {"100 lines, 3 rejected",
       lines(100, [](size_t i) { return i % 40 == 5 ? "坏"
                                        : i % 2     ? "好\thao"
                                                    : "你好\tni'hao"; }),
       true,
       "完成！",
       {},
       97},
  };
  // The row that must survive a failed import: first line, so weight 1000001, in list 1.
  const std::string old = "w2:jiu ci|旧词|1000001.0|real|1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The manager holds no connection between calls, so the file can be removed under it.
    fs::remove(database());
    // A temporary manager, destroyed at once; its constructor is what rebuilds the file.
    M(config, config.sender(), main);  // the schema again
    // Restarts the count, so the old list gets id 1 and the case's list gets 2, as the expected
    // rows assume.
    ids = {};
    // The second line is there because one line is too few for an import. It is skipped, so the
    // old list has one word row but a row count of 2.
    writeList("词库", "旧词\tjiu'ci\n好\thao\n");
    ASSERT_EQ(import("词库"), true);
    ASSERT_EQ(wordRows(), Words{old});
    // Clears what the old list's import reported, so texts and increments below belong to the case
    // alone.
    sink.reset();

    writeList("词库", c.text);
    EXPECT_EQ(import("词库"), c.success);
    EXPECT_EQ(sink.state().text, c.lastText);
    for (const std::string& m : c.messages) EXPECT_THAT(sink.texts(), ::testing::Contains(m));
    if (c.success) {
      EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"词库", 2, c.rowCount}})) << "the old list is gone";
      // Cases with an empty `words` leave the rows unchecked; the 100-line case relies on its row
      // count instead.
      if (!c.words.empty()) {
        EXPECT_EQ(wordRows(), c.words);
      }
      // A word with a trailing mark counts as progress although no table holds it, so that case
      // expects one step more than its rows. It is found by "lost" in its description; keep that
      // word there and out of the other descriptions.
      EXPECT_EQ(sink.increments(),
                static_cast<int>(wordRows().size()) + (std::string(c.what).find("lost") != std::string::npos ? 1 : 0));
    } else {
      EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"词库", 1, 2}})) << "the old list stays";
      EXPECT_EQ(wordRows(), Words{old});
    }
    // Nine indexes, for w2 to w10, looked for after failed imports as well as successful ones.
    EXPECT_EQ(testing::queryRows(database(), "SELECT count(*) FROM sqlite_master WHERE type='index'"),
              testing::Rows{{"9"}})
        << "the indexes are back";
  }
}

TEST_F(ExtendedDatabaseManagerTest, HundredLinesCountNinetySeven) {
  // Lines 6, 46 and 86 are rejected; the rest alternate between stored and
  // skipped.
  writeList("l", lines(100, [](size_t i) { return i % 40 == 5 ? "坏" : i % 2 ? "好\thao" : "你好\tni'hao"; }));
  // The rejected indexes 5, 45 and 85 are odd, so the 50 even ones all hold the two-syllable word.
  // Of the 50 odd ones 47 are skipped, and 50 + 47 = 97. The maximum is half of 100 lines.
  ASSERT_EQ(import("l"), true);
  EXPECT_EQ(catalogue(), (testing::Rows{{"l", "1", "97"}}));
  EXPECT_EQ(wordRows().size(), 50u);
  EXPECT_EQ(sink.state().maximum, 50);
  EXPECT_EQ(sink.state().value, 50) << "one step per stored word, from 0";
}

TEST_F(ExtendedDatabaseManagerTest, ProgressReachesTheSheetCoalesced) {
  writeList("a", lines(20000, [](size_t i) { return i % 2 ? "你好\tni'hao" : "世界\tshi'jie"; }));
  // Separate from the fixture's main thread: `finished` runs at once, while deliveries to the
  // sheet wait until they are drained below.
  ManualMainThread sheetThread;  // not drained while the import runs
  std::vector<ProgressState> shown;
  CoalescedProgress progress(sheetThread, [&](const ProgressState& s) { shown.push_back(s); });
  std::optional<bool> result;
  manager.importList("a", progress, [&](bool ok) { result = ok; });
  ASSERT_EQ(result, true);
  EXPECT_EQ(sheetThread.runPending(), 1) << "one delivery for 20000 increments and their texts";
  // Both kinds of line are stored here, so the value reaches 20000 while the maximum is half the
  // line count, 10000.
  EXPECT_EQ(shown, (std::vector<ProgressState>{{20000, 10000, "完成！"}}));
}

TEST_F(ExtendedDatabaseManagerTest, ListsComeBackByNameDescending) {
  // The last two names are é as "e" with a combining accent and as a single code point; they are
  // different file names and different lists.
  for (const std::string name : {"a", "c", "b", "e\xCC\x81", "\xC3\xA9"}) {
    writeList(name, "你好\tni'hao\n世界\tshi'jie\n");
    ASSERT_EQ(import(name), true) << name;
  }
  std::vector<std::string> names;
  for (const CellDict& c : manager.allLists()) names.push_back(c.name);
  // The two spellings of é sort alike: after "e", before "c".
  ASSERT_EQ(names.size(), 5u);
  // The first two places belong to the two spellings of é, whose order between themselves is left
  // open.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), (Words{"c", "b", "a"}));
  // Lists were imported in the order a, c, b, so b has id 3.
  EXPECT_EQ(manager.findList("b"), (CellDict{"b", 3, 2}));
  EXPECT_EQ(manager.findList("B"), std::nullopt);
}

TEST_F(ExtendedDatabaseManagerTest, AnIdInUseIsDrawnAgain) {
  writeList("a", "你好\tni'hao\n世界\tshi'jie\n");
  writeList("b", "再见\tzai'jian\n世界\tshi'jie\n");
  ASSERT_EQ(import("a"), true);  // id 1
  // Words of id 7 whose catalogue row was lost still keep 7 from being used.
  testing::runSql(database(), {"INSERT INTO w2 VALUES ('gu', 'er', '孤儿', 1, 7)"});
  // 1 is list a's, 7 is found in w2 alone, -3 and kIdLimit lie just outside or beyond the range, 1
  // is still taken, and 9 is free. An empty queue afterwards shows that the import went through
  // all six.
  ids.queued = {1, 7, -3, M::kIdLimit, 1, 9};
  ASSERT_EQ(import("b"), true);
  EXPECT_EQ(catalogue(), (testing::Rows{{"a", "1", "2"}, {"b", "9", "2"}}));
  EXPECT_TRUE(ids.queued.empty());

  // Deleting b leaves a's words alone.
  EXPECT_TRUE(manager.deleteList(9));
  EXPECT_EQ(catalogue(), (testing::Rows{{"a", "1", "2"}}));
  EXPECT_EQ(wordRows(),
            (Words{"w2:ni hao|你好|1000001.0|real|1", "w2:shi jie|世界|1000002.0|real|1", "w2:gu er|孤儿|1.0|real|7"}));
}

TEST_F(ExtendedDatabaseManagerTest, SyllablesAreNeverSQL) {
  // Whatever the text holds, it is a value, never a statement.
  writeList("x\"); DROP TABLE w2; --", "你好\tni'hao\t1); DROP TABLE w3; --\n\"a\"'\"b\"\tni'hao\n");
  // The name serves as file name and as catalogue value, and the first line's third field as
  // weight. Both are bound as values, so they must come back character for character, and w2 must
  // still be there to hold the rows.
  ASSERT_EQ(import("x\"); DROP TABLE w2; --"), true);
  EXPECT_EQ(wordRows(),
            (Words{"w2:ni hao|你好|1); DROP TABLE w3; --|text|1", "w2:ni hao|\"a\"'\"b\"|1000002.0|real|1"}));
  EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"x\"); DROP TABLE w2; --", 1, 2}}));
}

TEST_F(ExtendedDatabaseManagerTest, NamesThatLeaveTheFolderAreRefused) {
  // A valid list at the place "../outside" leads to, so the import would succeed if the name were
  // let through; a missing file cannot be what stops it.
  testing::writeFile(fs::path(paths.documentsDir) / "赞沃输入法" / "outside.txt", "你好\tni'hao\n世界\tshi'jie\n");
  for (const std::string name : {"../outside", "/etc/passwd", "a\nb"}) {
    SCOPED_TRACE(name);
    sink.reset();
    EXPECT_EQ(import(name), false);
    // rfind with position 0 tests for a prefix; the reason that follows is left open.
    EXPECT_EQ(sink.state().text.rfind("词库名称不可用（", 0), 0u) << sink.state().text;
  }
  EXPECT_THAT(catalogue(), IsEmpty());
  // A subfolder of the Extended folder is fine.
  fs::create_directories(folder() / "sub");
  testing::writeFile(folder() / "sub" / "x.txt", "你好\tni'hao\n世界\tshi'jie\n");
  EXPECT_EQ(import("sub/x"), true);
  EXPECT_EQ(catalogue(), (testing::Rows{{"sub/x", "1", "2"}}));
}

TEST_F(ExtendedDatabaseManagerTest, DeleteAndInsertListInfo) {
  writeList("a", "你好\tni'hao\n世界\tshi'jie\n");
  writeList("b", "再见\tzai'jian\n世界\tshi'jie\n");
  ASSERT_EQ(import("a"), true);
  ASSERT_EQ(import("b"), true);
  EXPECT_TRUE(manager.deleteList(1));
  EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"b", 2, 2}}));
  EXPECT_EQ(wordRows(), (Words{"w2:zai jian|再见|1000001.0|real|2", "w2:shi jie|世界|1000002.0|real|2"}));
  // Deleting no rows is still a stored deletion, hence true.
  EXPECT_TRUE(manager.deleteList(12345)) << "an unknown id deletes nothing";
  // Adds a catalogue row without words. The list then comes first because names sort descending.
  manager.insertListInfo("z", 40, 3);
  EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"z", 40, 3}, {"b", 2, 2}}));
  // deleteList() drops the indexes before its work, so this shows that they were rebuilt.
  EXPECT_EQ(testing::queryRows(database(), "SELECT count(*) FROM sqlite_master WHERE type='index'"),
            testing::Rows{{"9"}});
}

// The input method's side of the words: complete brackets, failures included.
TEST_F(ExtendedDatabaseManagerTest, EveryOperationSendsCompleteBrackets) {
  const Words bracket = {"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"};
  auto brackets = [&](size_t n) {
    Words out;
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), bracket.begin(), bracket.end());
    return out;
  };
  // The flag goes false, true, false, true, ... over consecutive brackets, so even positions must
  // be false. A bracket that was left open or nested would break the pattern.
  auto flagsAlternate = [&] {
    std::vector<bool> flags;
    for (const BusMessage& m : bus.posted()) {
      if (m.object == "okToUse") flags.push_back(*m.userInfo.at("okToUse").boolean());
    }
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i], i % 2 == 1) << i;
  };
  writeList("good", "你好\tni'hao\n世界\tshi'jie\n");
  writeList("short", "你好\tni'hao\n");
  // One reject above the limit, so this import fails inside the write bracket, not before it.
  writeList("bad", lines(M::kMaxRejects + 1, [](size_t) { return "坏"; }));
  // `count` is the number of brackets. An import that gets as far as writing has two, one for
  // looking up lists of the same name and one for the write; one that fails on its name or file
  // has just the first.
  const struct {
    const char* what;
    std::function<void()> run;
    size_t count;
  } operations[] = {
      {"construction", [&] { M other(config, config.sender(), main); }, 1},
      {"allLists", [&] { manager.allLists(); }, 1},
      {"findList", [&] { manager.findList("good"); }, 1},
      {"insertListInfo", [&] { manager.insertListInfo("z", 99, 1); }, 1},
      {"deleteList", [&] { manager.deleteList(99); }, 1},
      {"import", [&] { import("good"); }, 2},
      {"import again", [&] { import("good"); }, 2},
      {"import of a short file", [&] { import("short"); }, 1},
      {"import of a missing file", [&] { import("gone"); }, 1},
      {"import of a refused name", [&] { import("../good"); }, 1},
      {"import with too many rejects", [&] { import("bad"); }, 2},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.what);
    // Drops the words posted by the fixture's manager and by the operation before.
    bus.clearPosted();
    op.run();
    EXPECT_EQ(commands(), brackets(op.count));
    flagsAlternate();
  }
}

// A progress sink that fails in the middle of the import.
class FailingProgress : public testing::RecordingProgress {
 public:
  // Called inside the writer's open transaction, before the word is inserted, so the exception
  // leaves with nothing committed.
  void incrementBy(double) override { throw std::runtime_error("sheet gone"); }
};

TEST_F(ExtendedDatabaseManagerTest, AnExceptionClosesTheBracketAndKeepsTheOldList) {
  writeList("a", "你好\tni'hao\n世界\tshi'jie\n");
  ASSERT_EQ(import("a"), true);
  bus.clearPosted();
  FailingProgress failing;
  std::optional<bool> result;
  // Throws at the first word. Unwinding closes the connection, at which SQLite discards the open
  // transaction, and then the bracket; importList catches the exception after that.
  manager.importList("a", failing, [&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
  // The first four words come from the lookup of the old list, the last four from the write
  // bracket that the exception closed.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink", "okToUse", "closeDatabase",
                               "okToUse", "needsReloadDBLink"}));
  // Only incrementBy is overridden, so the sink still records the error text.
  EXPECT_EQ(failing.state().text, "词库数据库写入失败: sheet gone");
  EXPECT_EQ(manager.allLists(), (std::vector<CellDict>{{"a", 1, 2}}));
  EXPECT_EQ(wordRows().size(), 2u);
}

TEST_F(ExtendedDatabaseManagerTest, AnUnwritableDatabaseFailsTheImport) {
  writeList("a", "你好\tni'hao\n世界\tshi'jie\n");
  fs::remove(database());
  // SQLite cannot open a folder as a database. The lookup of old lists comes back empty and the
  // import goes on until the write fails.
  fs::create_directories(database());  // a folder where the file should be
  EXPECT_EQ(import("a"), false);
  EXPECT_EQ(sink.state().text.rfind("词库数据库写入失败: ", 0), 0u) << sink.state().text;
}

// The import as the pane runs it: on a worker thread, the sheet fed through
// the main thread's queue, the bus words sent from the main thread.
TEST_F(ExtendedDatabaseManagerTest, DownloadedImportOnAWorkerThread) {
  writeList("a", lines(20000, [](size_t i) { return i % 2 ? "你好\tni'hao" : "世界\tshi'jie"; }));
  ManualMainThread loop;
  M threaded(config, config.sender(), loop);
  std::thread::id mainId = std::this_thread::get_id();
  std::vector<std::thread::id> senders;
  // Subscribed after the manager was made, so the ids recorded are those of the imports.
  bus.subscribe(kCommands, [&](const BusMessage&) { senders.push_back(std::this_thread::get_id()); });

  struct Sheet : ProgressSheet {
    explicit Sheet(MainThread& main) : sink(main, [this](const ProgressState& s) { shown.push_back(s); }) {}
    ProgressSink& progress() override { return sink; }
    void present() override {}
    // Keeps a copy of what had been shown when the dismissal came, so the test can tell that the
    // final state reached the sheet before it closed.
    void dismiss() override { dismissedAfter = shown; }
    void enableDone() override { doneEnabled = true; }
    CoalescedProgress sink;
    std::vector<ProgressState> shown;
    std::vector<ProgressState> dismissedAfter;
    bool doneEnabled = false;
  } sheet(loop);

  // The successful run comes first: it checks that Done was not enabled, and doneEnabled is not
  // reset between the runs.
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good);
    // A single line is below kMinLines, so this import ends with the encoding hint.
    if (!good) writeList("a", "坏\n");
    sheet.shown.clear();
    std::optional<bool> result;
    std::thread worker([&] { importDownloadedExtendedTable(threaded, "a", sheet, [&](bool ok) { result = ok; }); });
    // The loop must run here before the join: the worker waits for this thread to send the bus
    // words, so joining first would block both. The completion also runs on this thread, so
    // `result` is not shared between threads.
    loop.runUntil([&] { return result.has_value(); });
    worker.join();
    // Delivers what was still queued when the result arrived, such as a last sheet update.
    loop.runPending();
    EXPECT_EQ(result, good);
    if (good) {
      ASSERT_FALSE(sheet.dismissedAfter.empty());
      EXPECT_EQ(sheet.dismissedAfter.back(), (ProgressState{20000, 10000, "完成！"}));
      EXPECT_FALSE(sheet.doneEnabled);
    } else {
      EXPECT_TRUE(sheet.doneEnabled);
      EXPECT_EQ(sheet.shown.back().text, M::kEncodingHint);
    }
  }
  // Without this, the loop below would pass on an empty list.
  EXPECT_FALSE(senders.empty());
  for (const auto& id : senders) EXPECT_EQ(id, mainId) << "the bus is used from the main thread only";
}

// The input method: closes its links on "closeDatabase" and reopens them on
// "needsReloadDBLink", as the program's receiver does.
class EngineSide : public SettingsCommandHandler {
 public:
  EngineSide(ZEDatabase& database, std::shared_ptr<zanvo::testing::FakeConfig> config)
      : database_(database), config_(std::move(config)) {}
  // Ignored: this side reacts to the close and reload commands alone.
  void okToUse(bool) override {}
  void handle(SettingsCommand command) override {
    if (command == SettingsCommand::closeDatabase) database_.closeDatabase();
    if (command == SettingsCommand::needsReloadDBLink) database_.needsReloadDBLink(config_);
  }
  bool accessTrusted() override { return true; }

 private:
  ZEDatabase& database_;
  std::shared_ptr<zanvo::testing::FakeConfig> config_;
};

TEST(ExtendedEngineTest, TheEngineFindsAnImportedWordAfterTheHandshake) {
  ASSERT_TRUE(zanvo::testing::ShippedEngine::available()) << "the shipped data is built with the tests";
  auto engineConfig = std::make_shared<zanvo::testing::FakeConfig>();
  // The engine reads the extended lists only while this is on.
  engineConfig->extendedDict_ = true;
  engineConfig->quanPin_ = true;
  zanvo::testing::ShippedEngine engine(engineConfig);
  testing::ScratchDir documents;
  // The data folder comes from the environment, so that the manager writes the extended.db that
  // the engine opens; the documents go to a scratch folder.
  PlatformPaths paths{std::getenv("XDG_DATA_HOME"), documents.path().string()};
  InProcessCommandBus bus;
  EngineSide side(engine.database(), engineConfig);
  // Connected before the manager is made, so the engine also follows the bracket of the manager's
  // constructor.
  SettingsCommandReceiver receiver(bus, side);
  setting::ConfigManager config(paths, bus);
  InlineMainThread main;
  fs::create_directories(fs::path(paths.documentsDir) / "赞沃输入法" / "Extended");
  testing::writeFile(fs::path(paths.documentsDir) / "赞沃输入法" / "Extended" / "mine.txt",
                     "泥壕\tni'hao\t0.5\n舟花仁敏\tzhou'hua'ren'min\n");
  const PyCodeList nihao = {{*PyString::pyCode("ni")}, {*PyString::pyCode("hao")}};
  // Nothing is found before the import, so a later hit must come from it.
  EXPECT_THAT(engine.database().getCodeTableOrderedByWeightExtendedDB(nihao), IsEmpty());

  ExtendedDatabaseManager manager(config, config.sender(), main);
  testing::RecordingProgress sink;
  std::optional<bool> result;
  manager.importList("mine", sink, [&](bool ok) { result = ok; });
  ASSERT_EQ(result, true) << sink.state().text;

  const CodeTableList found = engine.database().getCodeTableOrderedByWeightExtendedDB(nihao);
  // The other line has four syllables and goes to w4, so the two-syllable lookup finds one word.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->table, "泥壕");
  EXPECT_EQ(found[0]->weight, 1);
  // Through the whole lookup: the list's word follows the decoder's best.
  const EngineResultCT words = engine.database().getWordsFromDB("nihao", false, false, 5);
  ASSERT_GE(words.candidates.size(), 2u);
  EXPECT_EQ(words.candidates[1]->table, "泥壕");

  // Taken out again, it is gone after the next handshake.
  manager.deleteList(manager.findList("mine")->id);
  EXPECT_THAT(engine.database().getCodeTableOrderedByWeightExtendedDB(nihao), IsEmpty());
}

}  // namespace
}  // namespace zanvo::tables
