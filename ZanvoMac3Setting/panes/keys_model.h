// KeysModel: the bound properties of the keys pane (KeysControllerView)
// apart from its widgets. Each reads its setting when asked; each setter
// assigns it and saves (the save posts "configNeedsReload").
//
//   capslockSwitchMode   the setting "CapslockSwitchMode" (this desktop has
//                        no system switch of its own), so capslockEnabled is
//                        always true
//   closeBootButtonSecond  turning it off while full pinyin is on explains
//                        first, in an application-modal alert, that "'"
//                        cannot choose the third candidate there
//   clickSoundIndex      the position of clickSoundName in keySoundList (0
//                        when it is not there); choosing one checks that the
//                        file is WAV, Ogg Vorbis or AAC (else an alert
//                        naming the formats that work, and nothing changes),
//                        plays it
//                        once, copies it atomically to the data folder's
//                        "ClickSound.m4a" and stores its name
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_KEYS_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_KEYS_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "ZanvoMac3Setting/panes/key_sound_library.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

class QWidget;

namespace zanvo::setting {

// Plays a sound file once (the click's preview).
class KeySoundPreview {
 public:
  virtual ~KeySoundPreview() = default;
  virtual void playOnce(const std::string& path) = 0;
};

class KeysModel {
 public:
  static constexpr std::string_view kClickSoundFile = "ClickSound.m4a";
  static constexpr std::string_view kCloseBootButtonSecondNote =
      "全拼时单引号键（'）固定用于分词，不能三选，分号（;）依旧可以次选。";
  static constexpr std::string_view kUnsupportedSoundMessage = "无法使用这个声音文件";
  static constexpr std::string_view kVoiceOverHelp =
      "赞沃输入法默认提供“赞沃解释库”：它只为每个字给出一个最常用、也最准确的解释词，让视障用户打字更快。"
      "解释库由赞沃工作室与视障用户一同调校。\n"
      "如果你想要和其他输入法一样的解释，请选择经典解释库。\n"
      "如果你有任何意见或建议，欢迎通过“帮助”页中的联系方式告诉我们。";

  KeysModel(SettingContext& context, KeySoundLibrary library, KeySoundPreview& preview);
  KeysModel(const KeysModel&) = delete;
  KeysModel& operator=(const KeysModel&) = delete;

  // Where alerts are shown.
  void setPresenter(QWidget* presenter) { presenter_ = presenter; }
  const KeySoundLibrary& library() const { return library_; }

  // Opens the document folder's "KeySound/" (made when missing).
  void openKeySoundDir();
  // Asks the input method to open its accessibility window.
  void openCheckAccessWindow();

  Bindable<bool> enChSwitchSoundVO;
  Bindable<int> voiceOverLibVersion;
  Bindable<int> readingStyle;
  Bindable<bool> hideBufferWhenVO;
  Bindable<bool> shiftSwitchMode;
  Bindable<bool> controlSwitchMode;
  Bindable<bool> controlShiftSwitchMode;
  Bindable<bool> capslockSwitchMode;
  Bindable<bool> capslockEnabled;
  Bindable<bool> djPage;
  Bindable<bool> khPage;
  Bindable<bool> jdPage;
  Bindable<bool> tabPage;
  Bindable<bool> djMove;
  Bindable<bool> jdMove;
  Bindable<bool> dj23;
  Bindable<bool> kh23;
  Bindable<bool> jd23;
  Bindable<bool> xg23;
  Bindable<bool> shift23;
  Bindable<bool> control23;
  Bindable<bool> command23;
  Bindable<bool> shiftWords2Char;
  Bindable<bool> controlWords2Char;
  Bindable<bool> commandWords2Char;
  Bindable<bool> shiftWords2CharReverse;
  Bindable<bool> controlWords2CharReverse;
  Bindable<bool> commandWords2CharReverse;
  Bindable<bool> closeBootButtonSecond;
  Bindable<bool> secondCandidateBlank;
  Bindable<bool> internetPoint;
  Bindable<bool> numberPadOnScreen;
  Bindable<bool> numberPadHalfPunc;
  Bindable<bool> clickSound;
  Bindable<int> clickSoundIndex;
  Bindable<std::vector<std::string>> keySoundList;

 private:
  void chooseSound(int index);

  SettingContext& context_;
  ConfigManager& config_;
  KeySoundLibrary library_;
  KeySoundPreview& preview_;
  QWidget* presenter_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_KEYS_MODEL_H_
