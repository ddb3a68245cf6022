/*
 * Lists the input plans found in the resource folder, and translates between a plan and the
 * configuration settings that select it. allPlans() builds the list from the scheme files and the
 * built-in table names, and findPlan() searches it by label. applyPlan() and planOfConfig() are
 * counterparts: a plan applied to a configuration should be read back as the same plan, so a
 * change to one usually needs a change to the other.
 */
#include "tools/host/input_plan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/input_method_config_manager.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"

namespace zanvo::host {
namespace {

constexpr std::string_view kQuanpinLabel = "quanpin";
constexpr std::string_view kWubiLabel = "wubi";

// The built-in code tables and assist tables the settings offer.
constexpr std::string_view kBuiltInCodeTables[] = {
    "自然码",         "雅虎倉頡",       "三月小浪",           "大牛双拼",     "键道3",          "逸码",
    "键道3音笔",      "86版五笔-岫禾",  "98版五笔-岫禾",      "星空键道6.2",  "09五笔第一代",   "智能 ABC 固顶码",
    "经典版 86 五笔", "经典版 98 五笔", "至善 98 五笔",       "盲文码表"};
constexpr std::string_view kBuiltInAssistTables[] = {"86版五笔辅码",       "自然码辅码",
                                                     "三月辅助码",         "小牛形码",
                                                     "三月辅助码-纯单辅", "小牛形码-纯单辅"};

// Keeps the order of the names and drops those without a text resource. N is deduced from the
// array, so a list can grow without a count to update.
template <size_t N>
std::vector<std::string> presentTables(const std::string_view (&names)[N]) {
  std::vector<std::string> present;
  for (std::string_view name : names) {
    if (ResourceLocator::pathForResource(std::string(name), "txt")) present.emplace_back(name);
  }
  return present;
}

// The type of "Version" is checked before its value is read, so a property list that holds a
// non-string there is refused.
bool isScheme(const PlistDict& dict) {
  auto version = dict.find("Version");
  return version != dict.end() && version->second.string() && *version->second.string() == "2.0" &&
         dict.count("Sheng") != 0 && dict.count("Yun") != 0;
}

// A missing file and a list that is no scheme both give an empty dictionary, so the caller cannot
// tell them apart.
PlistDict readScheme(const std::string& name) {
  auto path = ResourceLocator::pathForResource(name, "plist");
  if (!path) return {};
  PlistDict dict = getPlistTool()->readPlistDict(*path);
  return isScheme(dict) ? dict : PlistDict{};
}

}  // namespace

std::string InputPlan::label() const {
  switch (kind) {
    case Kind::Quanpin:
      return std::string(kQuanpinLabel);
    case Kind::Shuangpin:
      return name;
    case Kind::CodeTable:
      return name == kWubiTableName ? std::string(kWubiLabel) : std::string(kTableLabelPrefix) + name;
  }
  // Reached for a kind outside the enumerators; the switch returns for each named one.
  return name;
}

std::vector<std::string> shippedSchemeNames() {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a resource folder that cannot be opened gives no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(ResourceLocator::resourceDir(), error)) {
    const auto& path = entry.path();
    if (path.extension() != ".plist" || !entry.is_regular_file(error)) continue;
    // The full-pinyin converter's table has the scheme format but no keys.
    if (path.stem() == "fullSpell") continue;
    if (isScheme(getPlistTool()->readPlistDict(path.string()))) names.push_back(path.stem().string());
  }
  // Directory order is unspecified; sorting keeps the order of the plans the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> shippedCodeTableNames() { return presentTables(kBuiltInCodeTables); }

std::vector<std::string> shippedAssistTableNames() { return presentTables(kBuiltInAssistTables); }

std::vector<InputPlan> allPlans() {
  std::vector<InputPlan> plans{{InputPlan::Kind::Quanpin, ""}};
  for (auto& name : shippedSchemeNames()) plans.push_back({InputPlan::Kind::Shuangpin, std::move(name)});
  // Wubi is added without a look at the resource folder, so it is offered even when its text file
  // is absent. The loop below then skips it to avoid a duplicate.
  plans.push_back({InputPlan::Kind::CodeTable, std::string(kWubiTableName)});
  for (auto& name : shippedCodeTableNames()) {
    if (name != kWubiTableName) plans.push_back({InputPlan::Kind::CodeTable, std::move(name)});
  }
  return plans;
}

std::optional<InputPlan> findPlan(std::string_view label) {
  for (auto& plan : allPlans()) {
    // A scheme and a code table may share a name; the label keeps them apart, as "自然码" and
    // "table:自然码" do.
    if (plan.label() == label) return plan;
  }
  return std::nullopt;
}

InputPlan planOfConfig(const InputMethodConfigManager& config) {
  // Full pinyin is tested first and wins over code-table settings that are still in place.
  if (config.quanPin()) return {InputPlan::Kind::Quanpin, ""};
  if (config.isCodeTableModeOn() && config.fourCode() > 0) return {InputPlan::Kind::CodeTable, config.codeTableName()};
  return {InputPlan::Kind::Shuangpin, config.inputPlanName()};
}

void applyPlan(InputMethodConfigManager& config, const InputPlan& plan) {
  switch (plan.kind) {
    case InputPlan::Kind::Quanpin:
      // The flag alone is enough, because planOfConfig() tests it first; the scheme and code-table
      // settings stay untouched.
      config.setQuanPin(true);
      break;
    case InputPlan::Kind::Shuangpin:
      config.setQuanPin(false);
      // Switches code-table mode off. fourCode may still be positive from an earlier code-table
      // plan, so without this planOfConfig() would go on reporting the code table.
      config.setCodeTableVersion(-1);
      config.setInputPlanName(plan.name);
      config.setInputPlanMap(readScheme(plan.name));
      break;
    case InputPlan::Kind::CodeTable:
      config.setQuanPin(false);
      config.setCodeTableName(plan.name);
      // Values that already enable the mode are kept: version 3 and fourCode 2 stay, while version
      // -1 and fourCode 0 both become 1.
      if (config.codeTableVersion() < 0) config.setCodeTableVersion(1);
      if (config.fourCode() <= 0) config.setFourCode(1);
      break;
  }
}

}  // namespace zanvo::host
