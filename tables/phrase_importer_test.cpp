/*
 * Drives PhraseImporter with a real ModelManager on a scratch folder and a UI that only writes
 * down its calls, then compares the order of those calls and the rows left in custom.db. In most
 * tests both the background job and the main thread run inline, so an import is finished when the
 * call returns and can be checked on the next line. The last test puts the job on a thread of its
 * own and lets the test thread play the main thread, which shows that the order holds there too.
 */
#include "tables/phrase_importer.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/in_process_command_bus.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Words = std::vector<std::string>;

// Each call becomes one text in events, in the order it arrives, so a test can compare the whole
// course of an import at once. It has no lock, so it relies on the importer making its UI calls on
// the main thread.
class RecordingUi : public PhraseImportUi {
 public:
  void presentProgress() override { events.push_back("present"); }
  // Keeps the first three characters: 0.4 is written as "0.400000" and recorded as "0.4".
  void setProgress(double f) override { events.push_back("progress " + std::to_string(f).substr(0, 3)); }
  void dismissProgress() override { events.push_back("dismiss"); }
  void installRows(std::vector<CodeTable> rows) override {
    events.push_back("install " + std::to_string(rows.size()));
    installed = std::move(rows);
  }
  void showFileError() override { events.push_back("file error"); }
  void showFormatError(size_t number, const std::string& line) override {
    events.push_back("format error " + std::to_string(number) + ":" + line);
  }
  void showExported(const std::string&) override { events.push_back("exported"); }
  void showStoreFailure(PhraseStoreFailure) override { events.push_back("store failed"); }

  Words events;
  std::vector<CodeTable> installed;
};

class PhraseImporterTest : public ::testing::Test {
 protected:
  // The members are complete before this body runs, so manager can be opened here and each test
  // starts with an empty custom.db.
  PhraseImporterTest() { manager.open(); }

  Words stored() const {
    Words out;
    for (const CodeTable& r : manager.allCodes()) out.push_back(r.code + "|" + r.table + "|" + std::to_string(static_cast<int64_t>(r.weight)));
    return out;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  }
  void addOwnRow() {
    CodeTable own;
    own.code = "wo";
    own.table = "我";
    manager.insertCode(own);
  }

  testing::ScratchDir dir;
  InProcessCommandBus bus;
  NotificationSender sender{bus};
  ModelManager manager{dir.file("data"), sender};
  RecordingUi ui;
  InlineMainThread main;
  // The dispatcher runs the job at once on the calling thread. With the inline main thread,
  // nothing is left pending when an importer call returns.
  PhraseImporter importer{manager, ui, main, [](std::function<void()> job) { job(); }};
};

TEST_F(PhraseImporterTest, TextFileImports) {
  struct Case {
    const char* name;
    std::string text;
    Words events;
    Words stored;
  };
  // A line holds the phrase, the code and an optional weight, split by tabs. A weight that is no
  // number ("x") counts as 0; one field or four make a bad line. Line numbers include empty and
  // comment lines, so the bad line of the third case is 4. Three rows give only the report for row
  // 0, and a file without rows gives none.
  const std::vector<Case> cases = {
      {"three rows", "你好\tnh\t5\n再见\tzj\n//\tcomment\n一\tyi\tx\n",
       {"present", "progress 0.0", "install 3", "dismiss"}, {"nh|你好|5", "zj|再见|0", "yi|一|0"}},
      {"a bad line 3 writes nothing", "甲\ta\n乙\tb\n丙\n", {"format error 3:丙"}, {}},
      {"empty and comment lines count", "\n//\tx\n甲\ta\n乙\tb\tc\td\n", {"format error 4:乙\tb\tc\td"}, {}},
      {"only comments and empty lines", "//\n\n//\tx\n", {"present", "install 0", "dismiss"}, {}},
      {"bytes of no encoding", "\x80\xFF\xFF", {"file error"}, {}},
  };
  for (const Case& c : cases) {
    // Without this the rows of one case would still be listed in the next, since imports append.
    fs::remove(dir.file("data/custom.db"));
    manager.open();
    ui.events.clear();
    importer.importTextFile(file("in.txt", c.text));
    EXPECT_EQ(ui.events, c.events) << c.name;
    EXPECT_EQ(stored(), c.stored) << c.name;
  }
  ui.events.clear();
  importer.importTextFile(dir.file("missing.txt"));
  EXPECT_THAT(ui.events, ElementsAre("file error"));
}

TEST_F(PhraseImporterTest, ImportsAppend) {
  addOwnRow();
  const std::string path = file("in.txt", "你好\tnh\n");
  importer.importTextFile(path);
  importer.importTextFile(path);
  EXPECT_THAT(stored(), ElementsAre("wo|我|0", "nh|你好|0", "nh|你好|0")) << "a second import stores the rows again";
  EXPECT_EQ(ui.installed.size(), 3u);
}

TEST_F(PhraseImporterTest, DroppedFiles) {
  addOwnRow();
  // The shortcut becomes the code and the phrase the text. The entry without a shortcut is left
  // out and the extra key "note" is ignored, so three entries give two rows.
  const PlistValue replacements(PlistArray{
      PlistValue(PlistDict{{"shortcut", "omw"}, {"phrase", "On my way!"}}),
      PlistValue(PlistDict{{"phrase", "no shortcut"}}),
      PlistValue(PlistDict{{"shortcut", "dz"}, {"phrase", "地址"}, {"note", "x"}}),
  });
  const std::string plist = dir.file("Text Substitutions.plist");
  ASSERT_TRUE(getPlistTool()->writePlist(plist, replacements));
  const std::string text = file("plain.txt", "你好\tnh\n");
  const std::string dict = dir.file("dict.plist");
  getPlistTool()->writePlist(dict, PlistValue(PlistDict{{"shortcut", "a"}}));
  const std::string mixed = dir.file("mixed.plist");
  getPlistTool()->writePlist(mixed, PlistValue(PlistArray{PlistValue("text")}));

  EXPECT_FALSE(PhraseImporter::acceptsDrop({plist, text})) << "two files are refused";
  EXPECT_FALSE(PhraseImporter::acceptsDrop({}));
  EXPECT_TRUE(PhraseImporter::acceptsDrop({text}));
  EXPECT_FALSE(importer.dropFiles({plist, text}));
  // Four ways to be refused: no property list, a root that is no array, an array whose entry is no
  // dictionary, and a file that does not exist.
  for (const std::string& path : {text, dict, mixed, dir.file("gone.plist")}) {
    EXPECT_FALSE(importer.dropFiles({path})) << path;
  }
  EXPECT_TRUE(ui.events.empty()) << "nothing is shown";

  EXPECT_TRUE(importer.dropFiles({plist}));
  EXPECT_THAT(stored(), ElementsAre("wo|我|0", "omw|On my way!|0", "dz|地址|0"));
  // "install 3" counts the whole list, the own row and the two imported ones, not the import
  // alone.
  EXPECT_THAT(ui.events, ElementsAre("present", "progress 0.0", "install 3", "dismiss"));
}

TEST_F(PhraseImporterTest, Export) {
  std::vector<CodeTable> rows(3);
  rows[0].code = "nh";
  rows[0].table = "你好\n世界";
  rows[0].weight = 3;
  rows[1].code = "b";
  rows[1].table = "乙";
  rows[1].weight = 2.7;
  rows[2].code = "c";
  rows[2].table = "丙";
  rows[2].weight = -2.7;
  const std::string out = dir.file("out.txt");
  importer.exportTextFile(out, rows);
  // The line break inside the phrase is written as a backslash and an n, so that the row stays on
  // one line. Weights lose their fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
  EXPECT_EQ(testing::readFile(out), "你好\\n世界\tnh\t3\n乙\tb\t2\n丙\tc\t-2\n");
  EXPECT_THAT(ui.events, ElementsAre("exported"));

  // The file reads back as the same rows, weights as whole numbers.
  ui.events.clear();
  importer.importTextFile(out);
  // The import turns the written backslash and n back into a line break. custom.db was empty until
  // now, because an export takes the rows it is given and stores nothing.
  EXPECT_THAT(stored(), ElementsAre("nh|你好\n世界|3", "b|乙|2", "c|丙|-2"));

  ui.events.clear();
  importer.exportTextFile(dir.file("no/such/folder/out.txt"), rows);
  EXPECT_TRUE(ui.events.empty()) << "a failed write says nothing";
  // An empty list is still an export: the file is made, with no bytes, and success is shown.
  importer.exportTextFile(dir.file("empty.txt"), {});
  EXPECT_EQ(testing::readFile(dir.file("empty.txt")), "");
  EXPECT_THAT(ui.events, ElementsAre("exported"));
}

// The job on its own thread and a main thread that runs queued tasks, as in
// the program: the sheet is on screen before the first write, the progress
// reaches it before the list, and the list before the dismissal.
TEST_F(PhraseImporterTest, TheWorkerAndTheMainThread) {
  // Counts the stored rows when the sheet appears.
  struct SheetFirstUi : RecordingUi {
    explicit SheetFirstUi(ModelManager& m) : manager(m) {}
    void presentProgress() override {
      RecordingUi::presentProgress();
      rowsAtPresent = manager.allCodes().size();
    }
    ModelManager& manager;
    // Starts at a count the test never reaches, so the check for 0 fails if the sheet was never
    // shown.
    size_t rowsAtPresent = 99;
  } sheetUi(manager);
  ManualMainThread mainThread;
  std::thread worker;
  // Holds one job only: assigning to a std::thread that has not been joined ends the program, so a
  // second import would need a join first.
  PhraseImporter threaded(manager, sheetUi, mainThread, [&](std::function<void()> job) { worker = std::thread(job); });
  std::string text;
  for (int i = 0; i < 25; ++i) text += "词" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  threaded.importTextFile(file("in.txt", text));
  // Runs the queued tasks here until the sheet is dismissed. Joining the worker first would hang,
  // because the job waits in runAndWait for this thread to show the sheet.
  mainThread.runUntil([&] { return !sheetUi.events.empty() && sheetUi.events.back() == "dismiss"; });
  worker.join();
  EXPECT_THAT(sheetUi.events,
              ElementsAre("present", "progress 0.0", "progress 0.4", "progress 0.8", "install 25", "dismiss"));
  // The job was held while the sheet came up, so the database read at that moment had no rows yet.
  EXPECT_EQ(sheetUi.rowsAtPresent, 0u);
  EXPECT_EQ(manager.allCodes().size(), 25u);
}

}  // namespace
}  // namespace zanvo::tables
