// FunctionSettingView: the functions pane ("功能定制"): the general
// switches with the openers of the list editors, the fuzzy-pinyin pairs and
// the document folder. Its controls are bound to FunctionSettingModel.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_VIEW_H_

#include <memory>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/panes/function_setting_model.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QGroupBox;

namespace zanvo::setting {

class FunctionSettingView : public SettingUI {
  Q_OBJECT

 public:
  explicit FunctionSettingView(SettingContext& context);
  ~FunctionSettingView() override;

  FunctionSettingModel& model() { return *model_; }
  QGroupBox* generalBox() const { return generalBox_; }
  QGroupBox* fuzzyBox() const { return fuzzyBox_; }
  QGroupBox* pathBox() const { return pathBox_; }

 private:
  void buildGeneralBox();
  void buildFuzzyBox();
  void buildPathBox();

  std::unique_ptr<FunctionSettingModel> model_;
  QGroupBox* generalBox_ = nullptr;
  QGroupBox* fuzzyBox_ = nullptr;
  QGroupBox* pathBox_ = nullptr;
  PopOver popOver_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_FUNCTION_SETTING_VIEW_H_
