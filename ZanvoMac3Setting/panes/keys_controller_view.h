// KeysControllerView: the keys and accessibility pane ("按键与无障碍"). Its
// boxes, top to bottom: VoiceOver options, the English/Chinese switch keys,
// paging and choosing keys, taking one character of a word, the second and
// third choice keys, the extra buffer characters (ExtraCodesController), the
// application shortcuts (one ShortcutView per action), the number pad and
// the key click sound. Its controls are bound to KeysModel.
//
// The pane keeps its own ShortcutStore over the configuration (the settings
// program registers no hot keys) and meets every shortcut name when it is
// made, so that a fresh configuration gets the defaults.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_KEYS_CONTROLLER_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_KEYS_CONTROLLER_VIEW_H_

#include <array>
#include <memory>
#include <vector>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/panes/keys_model.h"
#include "ZanvoMac3Setting/panes/shortcut_view.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"
#include "platform/hot_key_registrar.h"

class QComboBox;
class QGroupBox;

namespace zanvo::setting {

class ExtraCodesController;

class KeysControllerView : public SettingUI {
  Q_OBJECT

 public:
  // `preview` plays the chosen click sound once; none: the program's player.
  explicit KeysControllerView(SettingContext& context, KeySoundPreview* preview = nullptr);
  ~KeysControllerView() override;

  KeysModel& model() { return *model_; }
  ShortcutStore& shortcuts() { return *store_; }
  // The nine boxes in order: voiceoverBox, enchSwitchBox, pageBox,
  // words2CharBox, shortScreenBox, extraCodeBox, shortcutKeyBox,
  // numberPadBox, keySoundBox.
  const std::array<QGroupBox*, 9>& boxes() const { return boxes_; }
  const std::vector<ShortcutView*>& shortcutRows() const { return rows_; }
  ShortcutView* row(const std::string& name) const;
  QComboBox* soundPopUp() const { return soundPopUp_; }
  PopOver& popOver() { return popOver_; }

 private:
  QGroupBox* box(const char* title);
  void buildSoundBox(QGroupBox* box);

  std::unique_ptr<KeySoundPreview> ownPreview_;
  FakeHotKeyRegistrar registrar_;
  std::unique_ptr<ShortcutStore> store_;
  std::unique_ptr<KeysModel> model_;
  std::array<QGroupBox*, 9> boxes_{};
  std::vector<ShortcutView*> rows_;
  QComboBox* soundPopUp_ = nullptr;
  PopOver popOver_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_KEYS_CONTROLLER_VIEW_H_
