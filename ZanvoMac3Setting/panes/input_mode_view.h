// InputModeView: the input-mode pane ("输入模式"). Five boxes: the mode
// choice, then the boxes of the current mode: full pinyin; double pinyin
// (scheme, assist codes); code table (table, commit method, wildcard); or in
// expert mode the expert box, the full- or double-pinyin box and the
// code-table box. A mode switch fades the mode boxes out over 0.3 s and the
// new ones in over 0.3 s. Its controls are bound to InputModeModel.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_VIEW_H_

#include <memory>

#include <QPointer>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/panes/input_mode_model.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QFileSystemWatcher;
class QGroupBox;
class QShowEvent;

namespace zanvo::setting {

class InputModeView : public SettingUI {
  Q_OBJECT

 public:
  static constexpr auto kFadeDuration = std::chrono::milliseconds(300);

  explicit InputModeView(SettingContext& context);
  ~InputModeView() override;

  InputModeModel& model() { return *model_; }
  PbarController* pbar() const { return pbar_.get(); }

  QGroupBox* modeBox() const { return modeBox_; }
  QGroupBox* quanpinBox() const { return quanpinBox_; }
  QGroupBox* shuangpinBox() const { return shuangpinBox_; }
  QGroupBox* mabiaoBox() const { return mabiaoBox_; }
  QGroupBox* expertBox() const { return expertBox_; }

  // openSpEditor: the scheme editor as a sheet of the window.
  void openSpEditor();
  void openCTDir();
  void openCTDir1();

 private:
  void buildModeBox();
  void buildQuanpinBox();
  void buildShuangpinBox();
  void buildMabiaoBox();
  void buildExpertBox();
  // The boxes of the current mode, in their order.
  std::vector<QGroupBox*> boxesOfMode();
  void showBoxes();
  void swapBoxes(bool pinyinOnly);

  // The lists follow the document folder while the pane is there: files
  // added or removed there show at once.
  void watchFolders();
  void showEvent(QShowEvent* event) override;

  std::unique_ptr<InputModeModel> model_;
  PbarSlot pbar_;
  QFileSystemWatcher* watcher_ = nullptr;
  QGroupBox* modeBox_ = nullptr;
  QGroupBox* quanpinBox_ = nullptr;
  QGroupBox* shuangpinBox_ = nullptr;
  QGroupBox* mabiaoBox_ = nullptr;
  QGroupBox* expertBox_ = nullptr;
  PopOver popOver_;
  int fadeGeneration_ = 0;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_INPUT_MODE_VIEW_H_
