// The input plans the test host offers, and how each one is set in the
// configuration the engine reads. The settings change in memory only: the
// host never saves the user's "config.plist".
//
//   quanpin     full pinyin (quanPin on)
//   <scheme>    double pinyin by a shipped scheme list of the resource folder
//               (quanPin off, inputPlanName and inputPlanMap set, no code table)
//   wubi        the main code table (quanPin off, code-table mode on with the
//               shipped Wubi table's name, fourCode 1 so that the code-table
//               strategy serves it)
//   table:NAME  the same with another shipped code table (e.g. table:自然码)
#ifndef ZANVO_TOOLS_HOST_INPUT_PLAN_H_
#define ZANVO_TOOLS_HOST_INPUT_PLAN_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {
class InputMethodConfigManager;
}

namespace zanvo::host {

// The shipped Wubi table: a resource in the code-table text format.
inline constexpr std::string_view kWubiTableName = "经典版 86 五笔";
// What a code-table plan's label starts with, but for the Wubi table's.
inline constexpr std::string_view kTableLabelPrefix = "table:";

struct InputPlan {
  enum class Kind { Quanpin, Shuangpin, CodeTable };
  Kind kind = Kind::Quanpin;
  std::string name;  // the scheme or the code table; empty for full pinyin

  // "quanpin", the scheme's name, "wubi" or "table:" and the code table's
  // name: what --plan takes.
  std::string label() const;
  bool operator==(const InputPlan&) const = default;
};

// The double-pinyin schemes of the resource folder, sorted: every property
// list there that holds "Version" "2.0" and the sections "Sheng" and "Yun".
std::vector<std::string> shippedSchemeNames();

// The built-in code tables and assist tables that the resource folder holds
// (text files of those names), in the order of the settings' lists.
std::vector<std::string> shippedCodeTableNames();
std::vector<std::string> shippedAssistTableNames();

// Full pinyin, the shipped schemes, Wubi, the other code tables: the order
// Tab cycles through.
std::vector<InputPlan> allPlans();

// The plan `label` names, or none.
std::optional<InputPlan> findPlan(std::string_view label);

// The plan the configuration describes, as the input method would choose
// its strategy: full pinyin, else the code table (mode on, fourCode > 0),
// else double pinyin by inputPlanName.
InputPlan planOfConfig(const InputMethodConfigManager& config);

// Sets `plan` in the configuration (memory only). A scheme whose list cannot
// be read leaves the scheme map empty; the caller checked it with findPlan.
void applyPlan(InputMethodConfigManager& config, const InputPlan& plan);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_INPUT_PLAN_H_
