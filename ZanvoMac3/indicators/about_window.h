// AboutController: the about window: the program's and the engine's
// versions, how often the update service looks for updates (or a look now),
// and the links of the build (cmake/ZanvoLinks.cmake): the home page, the
// version history and the users' Telegram group and channel. A link the
// build leaves empty has no button; without either Telegram link there is
// no "加入用户群" button.
//
// The version text: "Version <CFBundleShortVersionString> (build
// <CFBundleVersion>)" from the program's information file, then a line
// "赞沃澄岚整句引擎 v<engine version>".
//
// The update interval, item by item: 0 one day, 1 seven days, 2 thirty days,
// 3 never (0 s). Shown: no schedule or 0 days item 3, 1 day item 0, 7 days
// item 1, 30 days item 2; any other interval leaves the selection as it is.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_ABOUT_WINDOW_H_
#define ZANVO_ZANVOMAC3_INDICATORS_ABOUT_WINDOW_H_

#include <optional>
#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace zanvo {
namespace desk {
class Workspace;
}
namespace shell {
class Updater;
}
}  // namespace zanvo

namespace zanvo::indicators {

struct AboutLinks {
  std::string homePage;
  std::string versionHistory;
  std::string telegramGroup;
  std::string telegramChannel;

  // The build's links.
  static AboutLinks fromBuild();
};

struct AboutServices {
  // The program's information file (Info.plist).
  std::string infoFile;
  // Optional.
  shell::Updater* updater = nullptr;
  desk::Workspace* workspace = nullptr;
  AboutLinks links;
};

class AboutController final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kEngineLine = "\n赞沃澄岚整句引擎 v";
  static constexpr const char* kCommunityMessage = "加入赞沃输入法用户群";
  static constexpr const char* kCommunityText =
      "现在就加入赞沃输入法用户群，与其他用户交流使用心得并获取来自官方售后的帮助。\n---\n"
      "关注赞沃官方新闻台，随时掌握第一手最新消息。";

  explicit AboutController(AboutServices services, QWidget* parent = nullptr);

  // The version text of an information file.
  static QString versionText(const std::string& infoFile);
  // The item of an update interval (seconds); none: leave the selection.
  static std::optional<int> itemForInterval(std::optional<double> seconds);
  // The seconds of an item; none for an index outside the four.
  static std::optional<double> intervalOfItem(int index);

  // Fills the version text and selects the interval (also on every show).
  void viewWillAppear();
  void updateFreq(int index);
  void checkUpdate();
  // Tag 0 the home page, 1 the version history: opened, then the window
  // closes.
  void goToWeb1(int tag);
  // The community alert, as a sheet on this window.
  void goToWeb();

  QLabel* versionLabel() const { return versionLabel_; }
  QComboBox* updateFreqPop() const { return updateFreqPop_; }
  QPushButton* homeButton() const { return home_; }
  QPushButton* historyButton() const { return history_; }
  QPushButton* communityButton() const { return community_; }
  // The alert while it is open.
  QMessageBox* communityAlert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Opens a link and closes the window; a link that is no URL does nothing.
  void openAndClose(const std::string& link);

  AboutServices services_;
  QLabel* versionLabel_;
  QComboBox* updateFreqPop_;
  QPushButton* home_;
  QPushButton* history_;
  QPushButton* community_;
  QPointer<QMessageBox> alert_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_ABOUT_WINDOW_H_
