// Screenshots of the settings window, each pane in turn, and its sheets,
// taken from a real X server (CTest runs this program under xvfb-run) into
// <build>/screenshots/. The window works on a scratch home with the shipped
// schemes and tables, so the lists look as a new user's do.
#include <filesystem>
#include <string>

#include <QApplication>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/extended_view_controller.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "config/settings_command_receiver.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;

using testing::saveScreenshot;
using testing::settle;

class Answering : public SettingsCommandHandler {
 public:
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  bool accessTrusted() override { return true; }
};

class ScreenshotTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  ScreenshotTest() {
    registerBuiltInSheets(editors);
    window = std::make_unique<SettingWindow>(context, bus, defaultPages(), [] {});
    window->resize(960, 680);
    window->move(0, 0);
    window->show();
    window->windowDidLoad();
    queue.advance(milliseconds(10));
    settle();
  }
  void showPage(int page) {
    window->selectPage(page);
    queue.advance(milliseconds(1000));
    settle();
  }
  QPixmap grabWindow() { return window->screen()->grabWindow(window->winId()); }

  Answering handler;
  SettingsCommandReceiver receiver{bus, handler};
  std::unique_ptr<SettingWindow> window;
};

TEST_F(ScreenshotTest, EveryPane) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
  for (int page = 0; page < 8; ++page) {
    if (page > 0) showPage(page);
    EXPECT_EQ(window->lastIndex(), page);
    saveScreenshot(grabWindow(), QString("pane-%1").arg(page));
  }
}

TEST_F(ScreenshotTest, DoublePinyinMode) {
  config.setSuperSP(false);
  config.setQuanPin(false);
  showPage(3);
  saveScreenshot(grabWindow(), "input-mode-shuangpin");
}

TEST_F(ScreenshotTest, InputModeInExpertMode) {
  config.setSuperSP(true);
  showPage(3);
  auto* pane = qobject_cast<InputModeView*>(window->content()->currentShowingView());
  ASSERT_NE(pane, nullptr);
  pane->model().inputModeIndex.set(InputModeModel::expert);
  queue.advance(milliseconds(700));
  settle();
  saveScreenshot(grabWindow(), "input-mode-expert");
}

TEST_F(ScreenshotTest, Sheets) {
  showPage(3);  // copies the built-in schemes into the document folder
  config.setInputPlanName("小鹳双拼");
  SPEditorController editor(context, window.get());
  editor.move(120, 40);
  editor.show();
  settle();
  saveScreenshot(editor.screen()->grabWindow(editor.winId()), "scheme-editor");
  editor.close();

  PbarController sheet(window.get());
  sheet.present();
  sheet.progress().setMaximum(4);
  sheet.progress().setValue(1.5);
  sheet.progress().setText("导入中...");
  sheet.setWindowTitle("导入码表");
  sheet.move(260, 200);
  settle();
  saveScreenshot(sheet.screen()->grabWindow(sheet.winId()), "progress-sheet");
}

TEST_F(ScreenshotTest, ExtendedWordLists) {
  config.setExtendedDict(true);
  writeDocument("Extended/网络流行语.txt", "你好\tni'hao\n世界\tshi'jie\n好\thao\n");
  writeDocument("Extended/成语.txt", "一帆风顺\tyi'fan'feng'shun\n");
  writeDocument("Extended/地名.txt", "北京\tbei'jing\n上海\tshang'hai\n");
  {
    tables::ExtendedDatabaseManager manager(config, config.sender(), main);
    tables::SilentProgress progress;
    manager.importList("网络流行语", progress, {});
  }
  ExtendedViewController sheet(context, window.get());
  sheet.move(200, 120);
  sheet.show();
  sheet.tableView()->selectRow(1);
  settle();
  saveScreenshot(sheet.screen()->grabWindow(sheet.winId()), "extended-word-lists");
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
