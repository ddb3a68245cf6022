// The fixture of the controller's tests: a scratch home and a rig on the
// shipped data, with helpers that set an input plan up before the engine
// starts.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_TEST_SUPPORT_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/controller/testing/controller_rig.h"
#include "config/config_test_support.h"
#include "engine/database/ze_database.h"
#include "engine/testing/code_table_fixture.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/utils/resource_locator.h"

namespace zanvo::testing {

using Configure = std::function<void(ConfigManager&)>;

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ResourceLocator::pathForResource("zvo", "binlm"))
        << "no shipped data in " << ResourceLocator::resourceDir();
  }

  ControllerRig& start(Configure configure = {}, RigOptions options = {}) {
    options.paths = home.paths;
    options.configure = std::move(configure);
    rig = std::make_unique<ControllerRig>(std::move(options));
    return *rig;
  }

  // A code table of `lines` ("text TAB code"), code-table mode with
  // `fourCode`, codes of four keys, no English.
  Configure codeTable(std::vector<std::string> lines, int32_t fourCode, Configure more = {}) {
    return [this, lines = std::move(lines), fourCode, more = std::move(more)](ConfigManager& c) {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      const std::string file = home.dir.file("table.txt");
      writeFile(file, text);
      importCodeTable(file, home.dataFile("mainCodeTable.database"));
      c.setQuanPin(false);
      c.setCodeTableName("table");
      c.setCodeTableVersion(1);
      c.setFourCode(fourCode);
      c.setCodeLength(4);
      c.setMixEnglishInput(false);
      if (more) more(c);
    };
  }

  // Double pinyin with the shipped 智能ABC scheme, as the settings program
  // applies it.
  Configure doublePinyin(Configure more = {}) {
    return [this, more = std::move(more)](ConfigManager& c) {
      const std::filesystem::path scheme =
          std::filesystem::path(home.paths.documentsDir) / std::string(kDocumentFolderName) / "KeyMaps" / "智能ABC.plist";
      std::filesystem::create_directories(scheme.parent_path());
      std::filesystem::copy_file(*ResourceLocator::pathForResource("智能ABC", "plist"), scheme,
                                 std::filesystem::copy_options::overwrite_existing);
      c.setQuanPin(false);
      c.setInputPlanName("智能ABC");
      c.reloadSchemeMap();
      if (more) more(c);
    };
  }

  // Highlights `text` on the window's page, as a click would.
  void highlight(const std::string& text) {
    const std::vector<std::string> page = rig->visibleTexts();
    auto it = std::find(page.begin(), page.end(), text);
    ASSERT_NE(it, page.end()) << text << " is not on the page";
    rig->window().selectCandidate(static_cast<int>(it - page.begin()));
  }

  // The rows (Py, Word, Weight) of the user dictionary's table for `word`,
  // once every learning write is done.
  Rows learned(const std::string& word) { return learnedWhere("Word = '" + word + "'"); }
  // Every row of that table.
  Rows learnedRows() { return learnedWhere("1"); }

  Rows learnedWhere(const std::string& condition) {
    rig->engine().finishLearning();
    const std::string table = ZEDatabase::shared().userdictTableName();
    // The table comes with the first lookup or write.
    const Rows tables = queryRows(home.dataFile("user.db"),
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
    if (tables.empty()) return {};
    return queryRows(home.dataFile("user.db"), "SELECT Py, Word, CAST(Weight AS INTEGER) FROM \"" + table +
                                                   "\" WHERE " + condition + " ORDER BY Py, Word");
  }

  ScratchHome home;
  std::unique_ptr<ControllerRig> rig;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_TEST_SUPPORT_H_
