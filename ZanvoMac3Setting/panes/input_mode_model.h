// InputModeModel: the bound properties and actions of the input-mode pane
// (InputModeView), apart from its widgets: the input mode (full pinyin,
// double pinyin, code table, expert), the double-pinyin scheme, the main
// code table and the assist codes, the commit method and the options of
// code tables, assist codes and full pinyin.
//
// Every property reads the configuration when asked and stores through it;
// each save posts "configNeedsReload". A mode switch also posts
// "needsReloadDBLink" once. Choosing a code table or assist table imports it
// under the progress sheet (TableOperations); choosing a scheme applies it
// and waits for the input method's answer (PlanReloadWatch): only an answer
// that the scheme is in force is told as success; no answer, or one that
// says the input method kept its scheme, is told as a warning with the
// cause (schemeNotInForce).
//
// At construction the model copies the built-in schemes and tables that the
// build ships from the resource folder into the document folder (a copy
// whose size differs from the shipped file is replaced: the user is told so
// in the pane) and lists what the document folder holds:
//   spList            "KeyMaps/**.plist" without "_rev", without ".plist"
//   assistList        "不使用辅码", then "AssistCodes/**.txt" without ".txt"
//                     (a file in a subfolder keeps it: "sub/x")
//   mainCodeTableList the top level's "*.txt", without ".txt"; a "x.TXT"
//                     there is renamed "x.txt" first unless that name is
//                     taken (then it is not listed)
// Lists are sorted. A folder that cannot be read adds nothing.
//
// Thread-safety: main thread only. An import's completion may arrive after
// the model is gone; it then changes nothing.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_MODEL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "ZanvoMac3Setting/shell/plan_reload_watch.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "platform/imhost/main_queue.h"
#include "tables/little_common.h"

class QWidget;

namespace zanvo::setting {

using StringList = std::vector<std::string>;

class InputModeModel {
 public:
  static constexpr std::string_view kNoAssistPlan = "不使用辅码";
  static constexpr std::string_view kNoCodeTable = "不使用主码表";
  static constexpr std::string_view kOpenSuperSPMark = "OpenSuperSPMark";
  static constexpr std::string_view kCloseSuperSPMark = "CloseSuperSPMark";
  static constexpr auto kRefreshDelay = std::chrono::milliseconds(300);

  enum Mode { quanpin = 0, shuangpin = 1, mabiao = 2, expert = 3 };
  enum ReloadTag { reloadScheme = 1, reloadAssist = 2, reloadCodeTable = 3 };

  // The built-in files, by destination folder ("" the document folder's top).
  struct BuiltIn {
    const char* folder;
    std::vector<const char*> files;
  };
  static const std::vector<BuiltIn>& builtInFiles();

  // Installs the built-in files and fills the lists.
  explicit InputModeModel(SettingContext& context);
  ~InputModeModel();
  InputModeModel(const InputModeModel&) = delete;
  InputModeModel& operator=(const InputModeModel&) = delete;

  // Where sheets (the offers, the progress sheet) are shown; may be null.
  void setPresenter(QWidget* presenter) { presenter_ = presenter; }
  // The progress sheet of imports, asked for when an import starts; without
  // one no import starts.
  void setProgressSheet(std::function<tables::ProgressSheet*()> provider) { sheet_ = std::move(provider); }
  void setProgressSheet(tables::ProgressSheet* sheet) {
    sheet_ = [sheet] { return sheet; };
  }

  // reloadButtonDidClick: 1 re-applies the scheme, 2 re-imports the assist
  // table, 3 the main table; other tags do nothing. An alert says when it
  // is done (a failure says why, as choosing does).
  void reloadButtonDidClick(int tag);

  // The scheme editor saved `name`: the list is read again; the scheme in
  // use is applied again at once, so that the input method types with the
  // edit; an alert says it was saved and whether it is in use, and for
  // another scheme offers "使用此方案".
  void schemeSaved(const std::string& name);
  // The URL router's entry: the same, when the matching canReload* holds.
  void reloadIfPossible(int tag);

  // The commit methods for a code length (index = FourCode).
  static StringList commitMethods(int codeLength);
  // The stored value of a codeLength text: a signed decimal that fits 32
  // bits, else 4.
  static int32_t parseCodeLength(std::string_view text);

  // Help texts of the pane's "?" buttons.
  static constexpr std::string_view kChangeModeHelp =
      "切换输入模式可能会丢失当前配置；\n对于普通双拼用户来说，选择【双拼】模式即可使用双拼（且可选外挂辅码）；\n"
      "五笔和高级双拼用户请选择【五笔（码表）】模式，该模式关闭拼音功能，纯码表；\n"
      "习惯老配置界面的用户请选【专家】模式 ，该模式下拼音、码表、辅码可混合配置，仅供专业用户选择。";
  static constexpr std::string_view kQuickExtraHelp =
      "如果你使用“微软双拼标准版”等需要用到分号的双拼方案，可以快速勾选此选项以支持分号；\n"
      "更多额外编码设置请到“系统”→“额外编码”功能中设定。";
  static constexpr std::string_view kEmptyCleanHelp = "空码清屏仅适用于定码上屏和定码顶模式。";

  // Lists the document folder again (after lowering "x.TXT" names) and
  // announces the lists that changed.
  void refreshLists();
  // The folders whose listing the lists show.
  std::vector<std::string> listedFolders();

  // The document folder's "KeyMaps" and the folder itself.
  std::string keyMapsFolder();
  std::string documentFolder();

  // Bound properties, in the pane's order.
  Bindable<int> inputModeIndex;
  Bindable<bool> expertQuanpinMode;
  Bindable<std::string> selectedSpPlan;
  Bindable<StringList> spList;
  Bindable<bool> quickExtraComma;
  Bindable<std::string> selectedAssistPlan;
  Bindable<StringList> assistList;
  Bindable<std::string> codetableSelected;
  Bindable<StringList> mainCodeTableList;
  Bindable<StringList> upMethodsList;
  Bindable<int> onScreenMode;
  Bindable<bool> canEmptyClean;
  Bindable<bool> switchEmptyClean;
  Bindable<bool> emptyClean;
  Bindable<bool> emptyCleanSpace;
  Bindable<std::string> codeLength;
  Bindable<StringList> maskKeyList;
  Bindable<int> maskKeySelectedIndex;
  Bindable<bool> maskOnlyCharacterEnable;
  Bindable<bool> maskOnlyCharacter;
  Bindable<bool> maskAutoReplace;
  Bindable<bool> revealCode;
  Bindable<bool> emptySlide;
  Bindable<bool> codetableInUserDict;
  Bindable<int> assistMode;
  Bindable<bool> revealAssist;
  Bindable<bool> revealAssistFirst;
  Bindable<bool> revealAssistLast;
  Bindable<bool> revealedAssistIndicator;
  Bindable<bool> assistUserDict;
  Bindable<bool> dupToBack;
  Bindable<bool> wordFirst;
  Bindable<bool> fullPhrase;
  Bindable<int> pinyinCorrectionLevel;
  Bindable<bool> uen2un;
  Bindable<bool> iou2iu;
  Bindable<bool> mg2ng;
  Bindable<bool> gn2ng;
  Bindable<bool> uei2ui;
  Bindable<bool> canReloadSP;
  Bindable<bool> canReloadCodeTable;
  Bindable<bool> canReloadAssist;

 private:
  // The mode shown: the one chosen here, else the settings' own.
  int modeIndex();
  // The mode the settings alone say (expert only with a code table in use).
  int settingsMode();
  // After a write of this pane: the chosen mode holds on what it wrote.
  void noteOwnWrite();
  void switchMode(int index);
  void offerSuperSP(bool turnOn);
  void chooseCodeTable(const std::string& name);
  void chooseAssistPlan(const std::string& name);
  void applyScheme(const std::string& name);
  void setExpertQuanpin(bool value);
  void installBuiltInFiles();
  void lowerTableExtensions();
  void fillLists();
  void listSchemes();
  void tell(const QString& message, const QString& informative);
  void save();

  SettingContext& context_;
  ConfigManager& config_;
  QWidget* presenter_ = nullptr;
  std::function<tables::ProgressSheet*()> sheet_;
  // The mode chosen here (-1: none), and settingsMode() after this pane's
  // last write.
  int chosen_ = -1;
  int settingsModeWritten_ = -1;
  StringList spList_, assistList_, mainCodeTableList_, upMethodsList_;
  bool offerOpen_ = false;
  // Set while 重新载入 runs, so that its end is told.
  bool reloading_ = false;
  // What 重新载入 or a saved scheme says once the input method has the
  // scheme (message, informative); a plain choice says nothing unless the
  // answer came late, after the "no answer" warning.
  std::optional<std::pair<QString, QString>> schemeInForce_;
  std::vector<JobHandle> refreshes_;
  // Completions and delayed jobs check it: the pane may be gone by then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_MODEL_H_
