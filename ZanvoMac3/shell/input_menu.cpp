#include "ZanvoMac3/shell/input_menu.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include <QUrl>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/indicators.h"
#include "ZanvoMac3/shell/shipped_code_table.h"
#include "ZanvoMac3/shell/updater.h"
#include "config/shortcut_store.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::shell {
namespace {

constexpr const char* kNoAssistPlan = "不使用辅码";
constexpr const char* kNoCodeTable = "不使用主码表";

struct PuncStyle {
  const char* name;
  const char* hint;
};
constexpr std::array<PuncStyle, 3> kPuncStyles = {{{"映射", "映"}, {"全角", "全"}, {"半角", "半"}}};

// The settings program's pages that actions open.
const std::vector<std::pair<std::string, std::string>>& settingsUrls() {
  static const std::vector<std::pair<std::string, std::string>> urls = {
      {"reloadSpScheme", "zanvomac3://reload/spScheme"},
      {"reloadCodetable", "zanvomac3://reload/codetable"},
      {"reloadAssist", "zanvomac3://reload/assistCode"},
      {"toCustom", "zanvomac3://functions/customCodetable"},
  };
  return urls;
}

const ShortcutName& shortcutName(const std::string& name) {
  for (const ShortcutName& n : applicationShortcutNames()) {
    if (n.name == name) return n;
  }
  static const ShortcutName none{"", std::nullopt};
  return none;
}

}  // namespace

InputMenu::InputMenu(Services services) : services_(std::move(services)) {}

ImMenu InputMenu::menu() {
  const ConfigManager& c = *services_.config;
  ShortcutStore& store = *services_.shortcuts;
  auto shortcut = [&](const char* name) { return store.shortcut(shortcutName(name)); };
  auto action = [&](const char* id, std::string title, bool checked, bool visible, const char* shortcutFor) {
    return ImMenuItem::action(id, std::move(title), checked, visible,
                              shortcutFor ? shortcut(shortcutFor) : std::nullopt);
  };
  // The entries that may carry a check mark.
  auto toggle = [&](const char* id, std::string title, bool checked, bool visible, const char* shortcutFor) {
    return ImMenuItem::toggle(id, std::move(title), checked, visible,
                              shortcutFor ? shortcut(shortcutFor) : std::nullopt);
  };

  const bool codeTable = c.isCodeTableModeOn();
  const bool assist = c.isAssistCodeModeOn();
  const bool quanPin = c.quanPin();
  const bool noDatabase = c.disableDatabase();
  const int32_t style = c.puncStyle();
  const std::string styleName =
      style >= 0 && style < static_cast<int32_t>(kPuncStyles.size()) ? kPuncStyles[static_cast<size_t>(style)].name
                                                                     : "";
  const bool screenReader = services_.screenReaderRunning && services_.screenReaderRunning();

  ImMenu menu{kTitle, {}};
  auto& items = menu.items;
  items.push_back(action("settings", "偏好设置...", false, true, "openSettings"));
  items.push_back(action("toCustom", "自定义编码...", false, true, "customCodeTable"));
  items.push_back(ImMenuItem::separatorItem());
  items.push_back(toggle("switchQuanpinMode", "全拼", quanPin && (!codeTable || noDatabase), true,
                         "setInputModeQuanpin"));
  items.push_back(toggle("switchShuangpinMode", "双拼", !quanPin && !noDatabase && !codeTable, true,
                         "setInputModeShuangpin"));
  items.push_back(toggle("switchMabiaoMode", "五笔（码表）", !quanPin && noDatabase, true, "setInputModeMabiao"));
  items.push_back(toggle("switchExpertMode", "专家（拼音+码表）", codeTable && !noDatabase, true,
                         "setInputModeExpert"));
  items.push_back(ImMenuItem::separatorItem());
  items.push_back(toggle("s2t", "繁体模式", c.s2t(), true, "s2t"));
  items.push_back(action("switchPuncMap", "符号映射模式：" + styleName, false, true, "switchPuncMap"));
  items.push_back(toggle("switchRevealCode", "编码反查", c.revealCode(), codeTable, nullptr));
  items.push_back(toggle("switchAssistMode", "辅码", assist,
                         !quanPin && !noDatabase && c.assistPlanName() != kNoAssistPlan, "switchAssistCodeTable"));
  items.push_back(toggle("switchRevealAssist", "辅码提示", c.revealAssist(), !quanPin && !noDatabase && assist,
                         nullptr));
  items.push_back(toggle("switchVoiceOverHideBuffer", "读屏时隐藏输入码", c.voiceOverHideBuffer(), screenReader,
                         "voiceOverBuffer"));
  items.push_back(ImMenuItem::separatorItem());
  bool anyReload = false;
  for (auto [id, title] : std::array<std::pair<const char*, const char*>, 4>{{
           {"deleteHighlightedCandidate", "删除高亮候选词"},
           {"reloadSpScheme", "重新导入双拼方案"},
           {"reloadAssist", "重新导入辅码"},
           {"reloadCodetable", "重新导入码表"},
       }}) {
    std::optional<Shortcut> stored = shortcut(id);
    anyReload = anyReload || stored.has_value();
    items.push_back(ImMenuItem::action(id, title, false, stored.has_value(), stored));
  }
  items.push_back(ImMenuItem::separatorItem(anyReload));
  items.push_back(action("checkUpdate", "检查更新", false, true, nullptr));
  items.push_back(action("about", "关于...", false, true, nullptr));
  return menu;
}

void InputMenu::perform(const std::string& actionId, ImController* imController) {
  auto* controller = dynamic_cast<ZanvoController*>(imController);
  ConfigManager& c = *services_.config;

  if (actionId == "switchQuanpinMode" || actionId == "switchShuangpinMode" || actionId == "switchMabiaoMode" ||
      actionId == "switchExpertMode") {
    switchPlan(actionId, controller);
  } else if (actionId == "s2t") {
    c.setS2t(!c.s2t());
    c.saveConfigSoon();
    if (controller) {
      controller->showS2tHint();
      controller->appendInput("", false);
    } else {
      services_.indicators->showHint(c.s2t() ? "繁" : "简", nullptr);
    }
  } else if (actionId == "switchPuncMap") {
    int32_t style = c.puncStyle() + 1;
    if (style >= static_cast<int32_t>(kPuncStyles.size()) || style < 0) style = 0;
    c.setPuncStyle(style);
    c.saveConfigSoon();
    hint(kPuncStyles[static_cast<size_t>(style)].hint, controller);
  } else if (actionId == "switchRevealCode") {
    c.setRevealCode(!c.revealCode());
    c.saveConfigSoon();
    refreshLater(controller);
  } else if (actionId == "switchRevealAssist") {
    c.setRevealAssist(!c.revealAssist());
    c.saveConfigSoon();
    refreshLater(controller);
  } else if (actionId == "switchAssistMode") {
    c.setAssistCodePlanVersion(c.isAssistCodeModeOn() ? -1 : 1);
    c.saveConfigSoon();
    services_.engine->reloadDatabase();
    refreshLater(controller);
  } else if (actionId == "switchVoiceOverHideBuffer") {
    c.setVoiceOverHideBuffer(!c.voiceOverHideBuffer());
    c.saveConfigSoon();
    services_.indicators->playSound(c.voiceOverHideBuffer() ? "buffer-hide" : "buffer-show");
  } else if (actionId == "deleteHighlightedCandidate") {
    deleteHighlightedCandidate(controller);
  } else if (actionId == "settings") {
    launchSettings();
  } else if (actionId == "preference") {
    services_.workspace->openUrl(QUrl(QStringLiteral("zanvomac3://tab/one")));
  } else if (actionId == "checkUpdate") {
    if (services_.updater) services_.updater->checkForUpdates();
  } else if (actionId == "about") {
    services_.indicators->showAbout();
  } else {
    for (const auto& [id, url] : settingsUrls()) {
      if (id == actionId) openSettingsAt(url);
    }
  }
}

void InputMenu::switchPlan(const std::string& actionId, ZanvoController* controller) {
  ConfigManager& c = *services_.config;
  if (actionId == "switchMabiaoMode" && c.codeTableName() == kNoCodeTable && services_.importCodeTable) {
    if (importing_) return;
    importing_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ZanvoController> weak;
    // Keys typed during the import wait, to be typed in the plan it ends in.
    auto hold = std::make_shared<HeldKeys::Hold>();
    if (controller) {
      weak = controller->weakSelf<ZanvoController>();
      *hold = controller->holdKeys();
    }
    services_.importCodeTable(kShippedWubi, [this, alive, weak, hold](const std::string& error) {
      // Dropped last: the held keys go once the switch is done (or failed).
      struct Release {
        std::shared_ptr<HeldKeys::Hold> hold;
        ~Release() { hold->reset(); }
      } release{hold};
      auto still = alive.lock();
      if (!still || !*still) return;
      importing_ = false;
      ConfigManager& config = *services_.config;
      auto focused = weak.lock();
      if (!error.empty()) {
        std::fprintf(stderr, "码表 not imported: %s\n", error.c_str());
        hint("请先选择码表", focused.get());
        services_.workspace->openUrl(QUrl(QStringLiteral("zanvomac3://tab/one")));
        return;
      }
      // Chosen meanwhile in the settings program: that one stays.
      if (config.codeTableName() == kNoCodeTable) {
        config.setCodeTableName(kShippedWubi);
        config.saveConfigSoon();
      }
      switchPlan("switchMabiaoMode", focused.get());
    });
    return;
  }
  auto set = [&c](auto setter, auto value) {
    (c.*setter)(value);
    c.saveConfigSoon();
  };
  const bool assistPlan = c.assistPlanName() != kNoAssistPlan;
  const bool codeTablePlan = c.codeTableName() != kNoCodeTable;
  std::string title;
  if (actionId == "switchQuanpinMode") {
    set(&ConfigManager::setQuanPin, true);
    set(&ConfigManager::setCodeTableVersion, -1);
    set(&ConfigManager::setDisableDatabase, false);
    set(&ConfigManager::setAssistCodePlanVersion, -1);
    title = "全拼";
  } else if (actionId == "switchShuangpinMode") {
    set(&ConfigManager::setQuanPin, false);
    set(&ConfigManager::setCodeTableVersion, -1);
    set(&ConfigManager::setDisableDatabase, false);
    if (assistPlan) set(&ConfigManager::setAssistCodePlanVersion, 0);
    title = "双拼";
  } else if (actionId == "switchMabiaoMode") {
    set(&ConfigManager::setQuanPin, false);
    set(&ConfigManager::setDisableDatabase, true);
    set(&ConfigManager::setAssistCodePlanVersion, -1);
    if (codeTablePlan) set(&ConfigManager::setCodeTableVersion, 0);
    title = "码表";
  } else {
    set(&ConfigManager::setDisableDatabase, false);
    if (codeTablePlan) set(&ConfigManager::setCodeTableVersion, 0);
    if (!c.quanPin() && assistPlan) set(&ConfigManager::setAssistCodePlanVersion, 0);
    title = "专家";
  }
  c.loadConfig();
  services_.engine->resetInputStrategy();
  services_.engine->cleanDatabaseCache();
  services_.engine->reloadDatabase();
  hint(title, controller);
}

void InputMenu::refreshLater(ZanvoController* controller) {
  if (!controller) return;
  mainQueue().postAfter(kRefreshDelay, [weak = controller->weakSelf<ZanvoController>()] {
    if (auto c = weak.lock()) c->appendInput("", false);
  });
}

void InputMenu::deleteHighlightedCandidate(ZanvoController* controller) {
  candidates::CandidateBarHolder* window = services_.window;
  if (!window || !services_.wrapper || !window->isVisible()) return;
  const int selected = window->selectedIndex();
  // No highlight, or no page shown: nothing to delete.
  if (selected < 0 || window->visibleCandidateCells().empty()) return;
  services_.wrapper->deleteCandidate(static_cast<size_t>(window->currentPageStart() + selected));
  if (controller) controller->appendInput("", false);
  services_.indicators->playSound("Frog");
}

void InputMenu::openSettingsAt(const std::string& url) {
  if (services_.workspace->defaultSchemeHandler(kScheme).isEmpty()) {
    launchSettings();
    return;
  }
  services_.workspace->openUrl(QUrl(QString::fromStdString(url)));
}

void InputMenu::launchSettings() {
  // A failed start is not reported (the settings program may be missing).
  services_.workspace->launchSettings({});
}

void InputMenu::hint(const std::string& text, ZanvoController* controller) {
  services_.indicators->showHint(text, controller ? controller->client() : nullptr);
}

}  // namespace zanvo::shell
