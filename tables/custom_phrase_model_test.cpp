#include "tables/custom_phrase_model.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/setting_config_manager.h"
#include "platform/in_process_command_bus.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Words = std::vector<std::string>;

const std::string kChannel(kInputMethodChannel);

class CustomPhraseModelTest : public ::testing::Test {
 protected:
  CustomPhraseModelTest() {
    manager.open();
    bus.clearPosted();
  }
  Words commands() const { return bus.postedObjects(kChannel); }
  // code|table|weight as the cells show them.
  Words shown() const {
    Words out;
    for (int r = 0; r < model.rowCount(); ++r) {
      std::string line;
      for (int c = 0; c < model.columnCount(); ++c) {
        if (c) line += "|";
        line += model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString();
      }
      out.push_back(line);
    }
    return out;
  }
  // The database header's file change counter: one more per committed
  // write transaction.
  uint32_t changeCounter() const {
    const std::string bytes = testing::readFile(fs::path(paths.dataFolder()) / "custom.db");
    uint32_t n = 0;
    for (int i = 24; i < 28; ++i) n = n << 8 | static_cast<uint8_t>(bytes.at(i));
    return n;
  }
  Words stored() const {
    Words out;
    for (const auto& row : testing::queryRows(fs::path(paths.dataFolder()) / "custom.db",
                                              "SELECT Code, \"Table\", Weight FROM CodeTable ORDER BY rowid")) {
      out.push_back(row[0] + "|" + row[1] + "|" + row[2]);
    }
    return out;
  }

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
  ModelManager manager{paths.dataFolder(), config.sender()};
  CustomPhraseModel model{manager, config};
};

// New rows are drafts: placeholders are shown, never stored; a draft is
// stored once its code and phrase are the user's own.
TEST_F(CustomPhraseModelTest, AddingRows) {
  model.load();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.addRow(std::nullopt), 0);
  EXPECT_EQ(model.addRow(std::string("第一行\n第二行")), 1);
  EXPECT_EQ(model.addRow(std::string()), 2) << "an empty clipboard is no text";
  EXPECT_THAT(shown(), ElementsAre("这里写编码|这里写字|0.0", "这里写编码|第一行\n第二行|0.0", "这里写编码|这里写字|0.0"));
  EXPECT_THAT(stored(), ElementsAre()) << "placeholders are no phrases";
  EXPECT_TRUE(commands().empty());

  struct Step {
    int row, column;
    std::string text;
    bool written;
  };
  const std::vector<Step> steps = {
      {0, 2, "5", false},           // a weight alone
      {0, 0, "dz", false},          // the phrase is still the placeholder
      {0, 1, "地址", true},         // both filled: stored, weight and all
      {1, 0, "hh", true},           // the clipboard's phrase is the user's
      {2, 1, "这里写字", false},    // the placeholder typed again is none
  };
  for (const Step& step : steps) {
    EXPECT_EQ(model.editCell(step.row, step.column, step.text).written, step.written) << step.text;
  }
  EXPECT_THAT(stored(), ElementsAre("dz|地址|5", "hh|第一行\n第二行|0"));
  EXPECT_TRUE(model.isDraft(2));
  EXPECT_GT(model.codeTableList()[1].rowid, model.codeTableList()[0].rowid);
  EXPECT_EQ(commands().size(), 8u) << "one bracket per stored row";
  model.editCell(0, 1, "住址");
  EXPECT_THAT(stored(), ElementsAre("dz|住址|5", "hh|第一行\n第二行|0")) << "later edits update the row";
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "编码");
  EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
}

TEST_F(CustomPhraseModelTest, EditingCells) {
  model.load();
  model.addRow(std::string("你好"));
  struct Case {
    int column;
    std::string text;
    bool changed;
    bool written;
    std::string shown;
    std::string row;
  };
  const std::vector<Case> cases = {
      {0, "nh", true, true, "nh", "nh|你好|0.0"},
      {0, "", false, false, "nh", "nh|你好|0.0"},             // an empty code is refused, nothing written
      {1, "", false, false, "你好", "nh|你好|0.0"},
      {1, "您好", true, true, "您好", "nh|您好|0.0"},
      {2, "12", true, true, "12.0", "nh|您好|12.0"},
      {2, "1e3", true, true, "1000.0", "nh|您好|1000.0"},
      {2, "0x1p3", true, true, "8.0", "nh|您好|8.0"},
      {2, " 12", false, true, "8.0", "nh|您好|8.0"},          // refused; the row is written again
      {2, "12 ", false, true, "8.0", "nh|您好|8.0"},
      {2, "12a", false, true, "8.0", "nh|您好|8.0"},
      {2, "", false, false, "8.0", "nh|您好|8.0"},
      {2, "2.5", true, true, "2.5", "nh|您好|2.5"},           // the list keeps the fraction
      {3, "x", false, false, "", "nh|您好|2.5"},
  };
  for (const Case& c : cases) {
    bus.clearPosted();
    const CustomPhraseModel::CellEdit edit = model.editCell(0, c.column, c.text);
    const std::string what = std::to_string(c.column) + " \"" + c.text + "\"";
    EXPECT_EQ(edit.changed, c.changed) << what;
    EXPECT_EQ(edit.written, c.written) << what;
    EXPECT_EQ(edit.shown, c.shown) << what;
    EXPECT_THAT(shown(), ElementsAre(c.row)) << what;
    EXPECT_EQ(commands().size(), c.written ? 4u : 0u) << what;
  }
  EXPECT_THAT(stored(), ElementsAre("nh|您好|2.5"));
  model.load();
  EXPECT_THAT(shown(), ElementsAre("nh|您好|2.0")) << "custom.db lists whole numbers";

  // "inf" passes the rule too.
  EXPECT_TRUE(model.editCell(0, 2, "inf").changed);
  EXPECT_EQ(model.editCell(5, 0, "x").written, false) << "no such row";
  EXPECT_TRUE(model.setData(model.index(0, 0), QString("zz"), Qt::EditRole));
  EXPECT_FALSE(model.setData(model.index(0, 0), QString(""), Qt::EditRole));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), "zz");
}

TEST_F(CustomPhraseModelTest, DeletingRowsIsOneTransaction) {
  std::vector<CodeTable> rows;
  for (const char* code : {"a", "b", "c", "d", "e"}) {
    CodeTable r;
    r.code = code;
    r.table = code;
    rows.push_back(r);
  }
  manager.insertCodes(rows);
  model.load();
  bus.clearPosted();
  const uint32_t before = changeCounter();
  model.deleteRows({3, 0, 1});
  EXPECT_EQ(changeCounter(), before + 1) << "one write transaction";
  EXPECT_EQ(commands().size(), 4u) << "one bracket for the three rows";
  EXPECT_THAT(shown(), ElementsAre("c|c|0.0", "e|e|0.0"));
  EXPECT_THAT(stored(), ElementsAre("c|c|0", "e|e|0"));

  bus.clearPosted();
  model.deleteRows({});
  EXPECT_EQ(commands().size(), 4u) << "nothing selected still runs and lists again";
  EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(CustomPhraseModelTest, TheTextReplacementSwitch) {
  model.load();
  EXPECT_TRUE(model.textReplacementOn());
  model.switchTextReplacement(false);
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  EXPECT_EQ(getPlistTool()->readPlistDict(fs::path(paths.dataFolder()) / "config.plist").at("StopTextReplacement"),
            PlistValue(true));
  bus.clearPosted();
  model.switchTextReplacement(true);
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  EXPECT_EQ(getPlistTool()->readPlistDict(fs::path(paths.dataFolder()) / "config.plist").at("StopTextReplacement"),
            PlistValue(false));
  EXPECT_TRUE(model.textReplacementOn());
}

TEST_F(CustomPhraseModelTest, AHeaderClickKeepsTheOrder) {
  std::vector<CodeTable> rows(2);
  rows[0].code = "b";
  rows[0].table = "2";
  rows[1].code = "a";
  rows[1].table = "1";
  manager.insertCodes(rows);
  model.load();
  model.sort(0, Qt::DescendingOrder);
  EXPECT_FALSE(model.sortingAscending());
  EXPECT_THAT(shown(), ElementsAre("b|2|0.0", "a|1|0.0"));
}

}  // namespace
}  // namespace zanvo::tables
