// InputMenu: the input method's menu (ImMenu), built afresh on every request
// from the settings, and its actions. The IBus bridge and the tray show it;
// the server runs an entry whose shortcut is typed.
//
// Entries, in order ("-" a separator):
//    1 偏好设置...          settings                  shortcut openSettings
//    2 自定义编码...        toCustom                  customCodeTable
//    - 
//    3 全拼                 switchQuanpinMode         setInputModeQuanpin
//    4 双拼                 switchShuangpinMode       setInputModeShuangpin
//    5 五笔（码表）         switchMabiaoMode          setInputModeMabiao
//    6 专家（拼音+码表）    switchExpertMode          setInputModeExpert
//    -
//    7 繁体模式             s2t                       s2t
//    8 符号映射模式：<style> switchPuncMap            switchPuncMap
//    9 编码反查             switchRevealCode          (code-table mode only)
//   10 辅码                 switchAssistMode          switchAssistCodeTable
//   11 辅码提示             switchRevealAssist        (assist-code mode only)
//   12 读屏时隐藏输入码     switchVoiceOverHideBuffer voiceOverBuffer (screen
//                                                     reader running only)
//    -
//   13 删除高亮候选词 ... 16 重新导入码表: shown only when a shortcut is
//      stored for them, and the separator after them with them
//   17 检查更新             checkUpdate
//   18 关于...              about
// The action identifiers are the selectors' names without the colon;
// "preference" opens the settings program's first pane and is in no entry.
//
// A plan switch saves after every assignment, reads the configuration back,
// makes a new strategy, empties the engine's caches, reopens its databases
// and shows the plan's hint. 五笔 with no code table chosen first imports
// the shipped 经典版 86 五笔 (Services::importCodeTable) and names it the
// table, so a new user types in it at once; the switch happens when the
// table is in place, and keys typed meanwhile wait for it (held_keys.h). Should that import fail, the hint asks for a table and
// the settings program opens at its first pane, where tables are chosen. Display switches refresh the composition
// kRefreshDelay later on the main queue (the controller held weakly). The
// settings program's fixed "zanvomac3://" URLs go to its scheme handler, or
// start it when there is none.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_INPUT_MENU_H_
#define ZANVO_ZANVOMAC3_SHELL_INPUT_MENU_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/imhost/im_menu.h"

namespace zanvo {

class ConfigManager;
class ShortcutStore;
class ZanvoController;
class ZanvoIMEngine;

namespace candidates {
class CandidateBarHolder;
}
namespace desk {
class Workspace;
}

namespace shell {

class EngineControl;
class Indicators;
class Updater;

class InputMenu final : public ImMenuProvider {
 public:
  static constexpr const char* kTitle = "赞沃输入法 3";
  static constexpr const char* kScheme = "zanvomac3";
  static constexpr std::chrono::milliseconds kRefreshDelay{200};

  struct Services {
    // Required.
    std::shared_ptr<ConfigManager> config;
    ShortcutStore* shortcuts = nullptr;
    desk::Workspace* workspace = nullptr;
    Indicators* indicators = nullptr;
    EngineControl* engine = nullptr;
    // Optional.
    ZanvoIMEngine* wrapper = nullptr;                   // deleting a candidate
    candidates::CandidateBarHolder* window = nullptr;   // its highlight
    std::function<bool()> screenReaderRunning;          // entry 12
    Updater* updater = nullptr;
    // Imports a shipped code table (shipped_code_table.h). Absent: 五笔
    // without a chosen table switches as it is.
    std::function<void(const std::string& table, std::function<void(const std::string& error)> done)>
        importCodeTable;
  };

  explicit InputMenu(Services services);
  ~InputMenu() override { *alive_ = false; }

  // buildMenu.
  ImMenu menu() override;
  // `controller` is the focused client's (a ZanvoController), or null.
  void perform(const std::string& actionId, ImController* controller) override;

 private:
  void switchPlan(const std::string& actionId, ZanvoController* controller);
  void refreshLater(ZanvoController* controller);
  void deleteHighlightedCandidate(ZanvoController* controller);
  void openSettingsAt(const std::string& url);
  void launchSettings();
  void hint(const std::string& text, ZanvoController* controller);

  Services services_;
  bool importing_ = false;
  // Lets a late import's answer find the menu gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_INPUT_MENU_H_
