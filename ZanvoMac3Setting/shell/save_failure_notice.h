// SaveFailureNotice: tells the user when a settings file could not be saved
// (the configuration's save-failure handler): an alert over the settings
// window, "设置未能保存", naming the files. Failures that come while the
// alert is open are added to the next one, not stacked. Installed for the
// notice's life; a failure after it is gone only reaches the console.
//
// Thread-safety: made and destroyed on the main thread; saves may fail on
// any thread (the alert is shown on the main queue).
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SAVE_FAILURE_NOTICE_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SAVE_FAILURE_NOTICE_H_

#include <functional>
#include <memory>

class QWidget;

namespace zanvo::setting {

struct SettingContext;

class SaveFailureNotice {
 public:
  // `window`: where the alert is shown, asked when it is due (may be null).
  SaveFailureNotice(SettingContext& context, std::function<QWidget*()> window);
  ~SaveFailureNotice();
  SaveFailureNotice(const SaveFailureNotice&) = delete;
  SaveFailureNotice& operator=(const SaveFailureNotice&) = delete;

  static constexpr const char* kTitle = "设置未能保存";

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SAVE_FAILURE_NOTICE_H_
