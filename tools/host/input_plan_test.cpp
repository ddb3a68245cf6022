/*
 * Checks the list of plans against the shipped resources, and the round trip of a plan through the
 * configuration. The expected names are spelled out, so adding or removing a shipped scheme or
 * table means updating them. The configurations live on scratch folders, away from the user's own.
 */
#include "tools/host/input_plan.h"

#include <gtest/gtest.h>

#include "config/input_method_config_manager.h"
#include "engine/testing/test_env.h"

namespace zanvo::host {
namespace {

using Kind = InputPlan::Kind;

TEST(InputPlanTest, OffersFullPinyinTheShippedSchemesAndWubi) {
  const auto schemes = shippedSchemeNames();
  EXPECT_EQ(schemes, (std::vector<std::string>{"国标双拼", "大牛双拼", "小浪双拼", "小鹳双拼", "微软双拼2003",
                                               "微软双拼2003标准版", "拼音加加", "星空键道6", "智能ABC", "紫光拼音",
                                               "自然码", "键道3"}));
  const auto tables = shippedCodeTableNames();
  EXPECT_EQ(tables, (std::vector<std::string>{"自然码", "经典版 86 五笔", "经典版 98 五笔"}));
  EXPECT_EQ(shippedAssistTableNames(), (std::vector<std::string>{"86版五笔辅码", "自然码辅码"}));
  const auto plans = allPlans();
  // Twelve schemes and three tables make 16 plans: full pinyin at 0, the schemes at 1 to 12, Wubi
  // at 13 and the two other tables after it. Wubi is one of the three tables, so it is not counted
  // twice.
  ASSERT_EQ(plans.size(), schemes.size() + 1 + tables.size());
  EXPECT_EQ(plans.front().label(), "quanpin");
  EXPECT_EQ(plans[schemes.size() + 1].label(), "wubi");
  EXPECT_EQ(plans[schemes.size() + 1].name, kWubiTableName);
  EXPECT_EQ(plans.back().label(), "table:经典版 98 五笔");

  EXPECT_EQ(findPlan("自然码"), (InputPlan{Kind::Shuangpin, "自然码"}));
  EXPECT_EQ(findPlan("table:自然码"), (InputPlan{Kind::CodeTable, "自然码"}));
  EXPECT_FALSE(findPlan("table:经典版 86 五笔").has_value()) << "its label is wubi";
  EXPECT_FALSE(findPlan("py2hz").has_value()) << "a property list that is no scheme";
  // Labels are matched exactly, case included.
  EXPECT_FALSE(findPlan("Quanpin").has_value());
  EXPECT_FALSE(findPlan("").has_value());
}

TEST(InputPlanTest, EachPlanSetsWhatChoosesItsStrategy) {
  zanvo::testing::ScratchDir dir;
  InputMethodConfigManager config(PlatformPaths{dir.path().string(), dir.file("Documents")});
  EXPECT_EQ(planOfConfig(config).label(), "quanpin") << "the default";

  // One configuration goes through all the plans, so each is applied on top of what the one before
  // left behind. That catches a setting that applyPlan() fails to reset, such as quanPin still on
  // when the first scheme follows full pinyin.
  for (const auto& plan : allPlans()) {
    applyPlan(config, plan);
    EXPECT_EQ(planOfConfig(config), plan) << plan.label();
    EXPECT_EQ(config.quanPin(), plan.kind == Kind::Quanpin) << plan.label();
    if (plan.kind == Kind::Shuangpin) {
      EXPECT_FALSE(config.isCodeTableModeOn());
      EXPECT_EQ(config.inputPlanName(), plan.name);
      // An empty map would mean that the scheme's list was not found or not accepted by
      // readScheme().
      EXPECT_FALSE(config.inputPlanMap().empty()) << plan.label();
    }
    if (plan.kind == Kind::CodeTable) {
      EXPECT_TRUE(config.isCodeTableModeOn());
      EXPECT_GT(config.fourCode(), 0);
      EXPECT_EQ(config.codeTableName(), plan.name);
    }
  }
  // Nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZanvoMac3" / "config.plist"));
}

// The settings are made directly, without applyPlan(), as a loaded configuration could hold them.
// The name is in no built-in list, so planOfConfig() has to pass it through unchecked; findPlan()
// would not find its label.
TEST(InputPlanTest, ACodeTableOfTheUsersOwnKeepsItsName) {
  zanvo::testing::ScratchDir dir;
  InputMethodConfigManager config(PlatformPaths{dir.path().string(), dir.file("Documents")});
  config.setQuanPin(false);
  config.setCodeTableName("我的码表");
  config.setCodeTableVersion(3);
  config.setFourCode(2);
  const InputPlan plan = planOfConfig(config);
  EXPECT_EQ(plan, (InputPlan{Kind::CodeTable, "我的码表"}));
  EXPECT_EQ(plan.label(), "table:我的码表");
}

}  // namespace
}  // namespace zanvo::host
