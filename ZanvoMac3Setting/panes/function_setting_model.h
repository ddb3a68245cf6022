// FunctionSettingModel: the bound properties and actions of the functions
// pane (FunctionSettingView) apart from its widgets: the general switches,
// the fuzzy-pinyin pairs, the traditional-output conversion, the starting
// mode and the document folder, and the openers of the list editors.
//
// Every property reads the configuration when asked and stores through it;
// each save posts "configNeedsReload". The document folder is stored only
// when it names an existing folder ("" means the default one); storing it
// also posts "configNeedsReload" and "documentPathChanged".
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_MODEL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

class QWidget;

namespace zanvo::setting {

class FunctionSettingModel {
 public:
  // Index = value of S2tType.
  static const std::vector<std::string>& s2tTypes();

  static constexpr std::string_view kAutoSpaceHelp =
      "输入法只经手它自己提交的文字，所以赞沃输入法只能在中文模式下输入的英文前自动添加空格；\n"
      "个别软件（比如终端、经 XIM 连接的程序）不向输入法提供光标周围的文字，此时本功能失效。";
  static constexpr std::string_view kPersistedEnModeHelp =
      "赞沃输入法默认为每个应用（静默应用除外）保存当前的输入模式；\n"
      "总之，你也可以开启这个功能，这样赞沃输入法就会【永久地】保存你的输入模式，直到你再次切换它。\n"
      "（静默应用列表功能则会自动失效）";
  static constexpr std::string_view kAutoNestedPuncHelp =
      "赞沃输入法会自动为直角引号和书名号成对可嵌套的符号进行嵌套，\n比如连续输入两个左书名号，第二个就会变成单书名号"
      "。";

  explicit FunctionSettingModel(SettingContext& context);
  ~FunctionSettingModel();
  FunctionSettingModel(const FunctionSettingModel&) = delete;
  FunctionSettingModel& operator=(const FunctionSettingModel&) = delete;

  // Where sheets are shown; without one the editors do not open.
  void setPresenter(QWidget* presenter) { presenter_ = presenter; }

  // The editors, as sheets of the window (EditorRegistry). Each answers
  // whether a sheet opened.
  bool openCustomCodetable();
  bool openExtended();
  bool openSilence();
  bool openBootButton();
  bool openPuncMapButton();

  // The document folder.
  void changePathDidTap();     // the folder chooser
  void pathButtonDidTap();     // shows currentPath in the file manager
  void backToDefaultDidTap();  // currentPath := "" (the default folder)

  // The default document folder: the user's documents folder + "/赞沃输入法/".
  std::string defaultDocumentFolder() const;

  Bindable<bool> customCodetable;
  Bindable<bool> bootTable;
  Bindable<bool> extendedDict;
  Bindable<bool> s2t;
  Bindable<std::string> s2tType;
  Bindable<bool> s2tShowS;
  Bindable<bool> smartEmoji;
  Bindable<bool> smartEmojiUserDict;
  Bindable<bool> smartEnglish;
  Bindable<bool> smartEnglishUserDict;
  Bindable<bool> sjrq;
  Bindable<bool> superJP;
  Bindable<bool> autoSpace;
  Bindable<bool> zRepeat;
  Bindable<bool> zPinyin;
  Bindable<bool> zPinyinWithZ;
  Bindable<bool> bigWordsSet;
  Bindable<bool> forceQwerty;
  Bindable<int> startingMode;
  Bindable<bool> silenceList;
  Bindable<bool> showGlobalSameHintButton;
  Bindable<bool> an2ang;
  Bindable<bool> en2eng;
  Bindable<bool> in2ing;
  Bindable<bool> z2zh;
  Bindable<bool> c2ch;
  Bindable<bool> s2sh;
  Bindable<bool> r2l;
  Bindable<bool> l2n;
  Bindable<bool> f2h;
  Bindable<bool> autoNestedPunc;
  Bindable<bool> autoHalfPuncAfterNumber;
  Bindable<int> shiftLetterBufferStyle;
  Bindable<std::string> currentPath;

 private:
  bool open(std::string_view identifier);
  void storeDocumentPath(const std::string& path);

  SettingContext& context_;
  ConfigManager& config_;
  QWidget* presenter_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_MODEL_H_
