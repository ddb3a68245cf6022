/*
 * Runs the model against real files in a scratch documents folder, with a configuration manager
 * and a database manager behind it. The tests write files through the fixture, call reload() and
 * compare names(), which flattens each row into a string such as "a|-- 条". They check when rows
 * are kept, how files and imported lists merge, and what copying and deleting leave on disk.
 */
#include "tables/extended_lists_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/setting_config_manager.h"
#include "platform/in_process_command_bus.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class ExtendedListsModelTest : public ::testing::Test {
 protected:
  fs::path folder() const { return fs::path(paths.documentsDir) / "赞沃输入法" / "Extended"; }
  void write(const std::string& name, std::string_view text) const {
    fs::create_directories((folder() / name).parent_path());
    testing::writeFile(folder() / name, text);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (size_t row = 0; row < model.rowCount(); ++row) out.push_back(model.name(row) + "|" + model.countText(row));
    return out;
  }

  // Declaration order is construction order here: paths needs dir, config needs paths and bus,
  // database needs config and main, and model needs config and database.
  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
  InlineMainThread main;
  ExtendedDatabaseManager database{config, config.sender(), main};
  ExtendedListsModel model{config, database};
};

TEST_F(ExtendedListsModelTest, RowsKeepTheirStateWhenOffOrWithoutAFolder) {
  config.setExtendedDict(true);
  EXPECT_FALSE(model.reload()) << "no folder yet";
  write("a.txt", "你好\tni'hao\n世界\tshi'jie\n");
  ASSERT_TRUE(model.reload());
  EXPECT_THAT(names(), ElementsAre("a|-- 条"));
  config.setExtendedDict(false);
  // The new file arrives while the setting is off, so a reload that scanned anyway would show up
  // as an extra "b" row.
  write("b.txt", "x");
  EXPECT_FALSE(model.reload());
  EXPECT_THAT(names(), ElementsAre("a|-- 条"));
  config.setExtendedDict(true);
  // With the setting on again, the missing folder is the one reason left for reload() to fail.
  fs::remove_all(folder());
  EXPECT_FALSE(model.reload());
  EXPECT_THAT(names(), ElementsAre("a|-- 条"));
}

TEST_F(ExtendedListsModelTest, SubfoldersAndUpperCaseNames) {
  config.setExtendedDict(true);
  write("sub/b.txt", "你好\tni'hao\n世界\tshi'jie\n");
  write("sub/C.TXT", "x");
  write("a.TXT", "x");
  write("a.txt", "y");
  write("readme.md", "z");
  // A directory whose name ends in ".txt" must not become a row.
  fs::create_directories(folder() / "folder.txt");
  ASSERT_TRUE(model.reload());
  // "sub/C" precedes "sub/b" because the sort compares bytes, and "a.TXT" and "a.txt" share a
  // single row.
  EXPECT_THAT(names(), ElementsAre("a|-- 条", "sub/C|-- 条", "sub/b|-- 条"));
  EXPECT_TRUE(fs::exists(folder() / "sub" / "C.TXT")) << "only the folder's own files are renamed";
  EXPECT_TRUE(fs::exists(folder() / "a.TXT"));
  EXPECT_EQ(testing::readFile(folder() / "a.txt"), "y");

  // A list in a subfolder imports, and its row then comes first.
  std::optional<bool> result;
  SilentProgress progress;
  // The callback has to run before the next line reads result, as nothing here waits for it.
  database.importList("sub/b", progress, [&](bool ok) { result = ok; });
  ASSERT_EQ(result, true);
  ASSERT_TRUE(model.reload());
  EXPECT_THAT(names(), ElementsAre("sub/b|2 条", "a|-- 条", "sub/C|-- 条"));
  EXPECT_TRUE(model.isImported(0));
  EXPECT_EQ(model.cell(0).name, "sub/b");

  EXPECT_TRUE(model.removeFile("sub/b"));
  EXPECT_FALSE(fs::exists(folder() / "sub" / "b.txt"));
  EXPECT_TRUE(model.removeFile("gone")) << "a file already gone is no error";
  // This file really exists one level above the folder, so a name that escaped through "../" would
  // delete it and the last check would notice.
  testing::writeFile(fs::path(paths.documentsDir) / "赞沃输入法" / "keep.txt", "x");
  EXPECT_FALSE(model.removeFile("../keep"));
  EXPECT_TRUE(fs::exists(fs::path(paths.documentsDir) / "赞沃输入法" / "keep.txt"));
}

TEST_F(ExtendedListsModelTest, AddedFilesAreCopiedWhole) {
  testing::ScratchDir elsewhere;
  testing::writeFile(elsewhere.path() / "a.txt", "新");
  testing::writeFile(elsewhere.path() / "b.csv", "x");
  write("a.txt", "旧");
  // "gone.txt" passes the extension check and fails only in the copy, so just the start of its
  // message is compared below.
  const auto outcome = model.addFiles({elsewhere.file("a.txt"), elsewhere.file("b.csv"), elsewhere.file("gone.txt")});
  EXPECT_THAT(outcome.added, ElementsAre("a.txt"));
  ASSERT_EQ(outcome.refused.size(), 2u);
  EXPECT_EQ(outcome.refused[0], "b.csv: 不是 txt 文件");
  EXPECT_EQ(outcome.refused[1].rfind("gone.txt: ", 0), 0u);
  EXPECT_EQ(testing::readFile(folder() / "a.txt"), "新");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder())) left.push_back(e.path().filename());
  EXPECT_THAT(left, ElementsAre("a.txt")) << "no temporary file stays";
}

}  // namespace
}  // namespace zanvo::tables
