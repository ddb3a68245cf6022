// AccessWindow: explains that switching with a lone modifier tap needs the
// keyboard of every program (the event tap), shows once a second whether
// the desktop allows it, opens a help page on what X11 and Wayland allow,
// and lets the user stop being asked.
//
//   requestAccess  "获取授权" while not allowed (opens the help page),
//                  "已授权，点击关闭" once allowed (closes)
//   the picture    blocked or granted
//   不再提示       noPrompt: closeButton reads "关闭" when ticked, else "暂时关闭"
//   closeButton    closeMe: a ticked box stores noNeedAccess = true (and the
//                  program stops opening the window at start); unticked
//                  stores nothing
// Escape closes it as closeButton does.
//
// It shows without taking the keyboard: the program the user types in keeps
// the focus (a click on the window gives it the focus).
//
// The check (the shell's trust check) runs when the window is made and on a
// repeating 1.0 s timer of the main queue while the window is on the screen
// (a hidden window stops polling; shown again, it starts again).
//
// FullDiskAccessAlertController has no counterpart: no desktop here has a
// full-disk permission to ask about.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_ACCESS_WINDOW_H_
#define ZANVO_ZANVOMAC3_INDICATORS_ACCESS_WINDOW_H_

#include <chrono>
#include <functional>

#include <QUrl>
#include <QWidget>

#include "platform/imhost/main_queue.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zanvo {
class BaseConfigManager;
namespace desk {
class Workspace;
}
}  // namespace zanvo

namespace zanvo::indicators {

struct AccessWindowServices {
  BaseConfigManager* config = nullptr;
  // The shell's trust check.
  std::function<bool()> trusted;
  desk::Workspace* workspace = nullptr;
  MainQueue* queue = nullptr;
  // What "获取授权" opens.
  QUrl helpPage;
};

class AccessWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{1000};
  static constexpr const char* kGrantedTitle = "已授权，点击关闭";
  static constexpr const char* kMissingTitle = "获取授权";

  // The help page among the resources ("keyboard-access.html").
  static QUrl defaultHelpPage();

  explicit AccessWindow(AccessWindowServices services, QWidget* parent = nullptr);
  ~AccessWindow() override;

  // Shows it on top without taking the keyboard.
  void present();

  void checkAccessStatus();
  void requestAccessDidClick();
  void noPromptAnyMore(bool on);
  void closeMe();

  QPushButton* requestAccess() const { return requestAccess_; }
  QLabel* blockedImageView() const { return blocked_; }
  QLabel* grantedImageView() const { return granted_; }
  QPushButton* closeButton() const { return closeButton_; }
  QCheckBox* noPromptBox() const { return noPromptBox_; }
  bool noPrompt() const { return noPrompt_; }
  bool polling() const { return timer_.isValid(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startPolling();

  AccessWindowServices services_;
  QPushButton* requestAccess_;
  QLabel* blocked_;
  QLabel* granted_;
  QPushButton* closeButton_;
  QCheckBox* noPromptBox_;
  bool noPrompt_ = false;
  RepeatingTimer timer_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_ACCESS_WINDOW_H_
