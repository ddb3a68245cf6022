// A new user (no documents folder, the settings program never opened) picks
// 双拼 and 五笔 from the input menu and types in them at once: the whole
// input method in one process, the menu's switches on the real engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/input_menu.h"
#include "ZanvoMac3/shell/shipped_code_table.h"
#include "ZanvoMac3/shell/testing/recording_shell.h"
#include "config/shortcut_store.h"
#include "engine/database/ze_database.h"
#include "engine/utils/executor.h"
#include "platform/desk/workspace.h"

namespace zanvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FirstUseTest : public zanvo::testing::ControllerTest {
 protected:
  // The program's import of shipped tables unless `import` is given.
  zanvo::testing::ControllerRig& begin(CodeTableImport import = {}) {
    auto& rig = start();
    if (!import) import = shippedCodeTableImport(home.paths.dataFolder(), rig.queue(), generalPool());
    config = std::static_pointer_cast<ConfigManager>(rig.config().shared_from_this());
    control = std::make_unique<WrapperEngineControl>(rig.engine(), ZEDatabase::shared(), config);
    shortcuts = std::make_unique<ShortcutStore>(*config, registrar);
    InputMenu::Services s;
    s.config = config;
    s.shortcuts = shortcuts.get();
    s.workspace = &workspace;
    s.indicators = &indicators;
    s.engine = control.get();
    s.wrapper = &rig.engine();
    s.window = &rig.window();
    s.importCodeTable = std::move(import);
    menu = std::make_unique<InputMenu>(std::move(s));
    return rig;
  }
  ~FirstUseTest() override { menu.reset(); }

  void perform(const std::string& id) { menu->perform(id, &rig->controller()); }
  // The committed text of `keys` typed into an empty field.
  std::string typed(const std::string& keys) {
    rig->client().setText("");
    rig->client().type(keys);
    return rig->client().text();
  }

  std::shared_ptr<ConfigManager> config;
  std::unique_ptr<WrapperEngineControl> control;
  FakeHotKeyRegistrar registrar;
  std::unique_ptr<ShortcutStore> shortcuts;
  desk::FakeWorkspace workspace;
  testing::CallLog log;
  testing::RecordingIndicators indicators{log};
  std::unique_ptr<InputMenu> menu;
};

TEST_F(FirstUseTest, DoublePinyinAndWubiFromTheMenuTypeAtOnce) {
  ASSERT_FALSE(fs::exists(home.paths.documentsDir)) << "a new user";
  auto& rig = begin();
  EXPECT_EQ(typed("nihao "), "你好");

  perform("switchShuangpinMode");
  EXPECT_EQ(typed("nihk "), "你好") << "the shipped 智能ABC, no settings visit";

  perform("switchMabiaoMode");
  EXPECT_FALSE(config->isCodeTableModeOn()) << "the table is imported first";
  ASSERT_TRUE(rig.queue().waitForPosted(60s)) << "the import's answer";
  EXPECT_EQ(config->codeTableName(), kShippedWubi);
  EXPECT_TRUE(config->isCodeTableModeOn());
  EXPECT_TRUE(config->disableDatabase());
  EXPECT_EQ(typed("wqvb "), "你好");
  EXPECT_TRUE(fs::is_regular_file(home.dataFile("mainCodeTable.database")));

  // Back and forth: the table stays chosen, no second import.
  perform("switchQuanpinMode");
  EXPECT_EQ(typed("nihao "), "你好");
  perform("switchMabiaoMode");
  EXPECT_TRUE(config->isCodeTableModeOn()) << "at once";
  EXPECT_EQ(typed("wqvb "), "你好");
}

// Keys typed while 五笔's table is being imported wait, and are typed in
// 五笔 once it is in force: from 全拼 and from 双拼, and a key the road passes
// on (a digit after a commit) reaches the field in its place. Should the
// import fail they are typed in the plan that stays. The import's answer is
// held back until the keys are in.
struct HeldKeysCase {
  const char* from;  // the plan in force before 五笔
  const char* keys;
  bool importWorks;
  const char* expected;
};

class HeldKeysTest : public FirstUseTest, public ::testing::WithParamInterface<HeldKeysCase> {};

TEST_P(HeldKeysTest, KeysTypedWhileAPlanLoadsAreTypedInThePlanChosen) {
  const HeldKeysCase& c = GetParam();
  std::function<void()> answer;
  const std::string folder = home.paths.dataFolder();
  auto& rig = begin([&](const std::string& table, std::function<void(const std::string&)> done) {
    answer = [&c, folder, table, done] { done(c.importWorks ? importShippedCodeTable(table, folder) : "no table"); };
  });
  perform(c.from);
  perform("switchMabiaoMode");
  ASSERT_TRUE(answer) << "the import has begun";
  rig.client().setText("");
  rig.client().type(c.keys);
  EXPECT_EQ(rig.client().text(), "") << "nothing is typed in the old plan";
  answer();
  EXPECT_EQ(rig.client().text(), c.expected);
  EXPECT_EQ(config->isCodeTableModeOn(), c.importWorks);
  // Keys typed now go straight down the road.
  EXPECT_EQ(typed(c.importWorks ? "wqvb " : "nihao "), "你好");
}

INSTANTIATE_TEST_SUITE_P(Plans, HeldKeysTest,
                         ::testing::Values(HeldKeysCase{"switchQuanpinMode", "wqvb khlg ", true, "你好中国"},
                                           HeldKeysCase{"switchShuangpinMode", "wqvb 1", true, "你好1"},
                                           HeldKeysCase{"switchQuanpinMode", "nihao ", false, "你好"}));

TEST_F(FirstUseTest, AFailedImportAsksForATableAndOpensTheSettings) {
  auto& rig = begin([](const std::string&, std::function<void(const std::string&)> done) {
    done("the shipped table is missing");
  });
  perform("switchMabiaoMode");
  EXPECT_EQ(config->codeTableName(), "不使用主码表");
  EXPECT_TRUE(config->quanPin()) << "nothing switched";
  EXPECT_THAT(log, ::testing::Contains("hint 请先选择码表"));
  EXPECT_THAT(workspace.opened, ::testing::Contains(QUrl("zanvomac3://tab/one")));
  EXPECT_EQ(typed("nihao "), "你好");
  (void)rig;
}

}  // namespace
}  // namespace zanvo::shell
