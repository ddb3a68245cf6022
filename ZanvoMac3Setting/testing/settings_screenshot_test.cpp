// Screenshots of the settings window, each pane in turn, and its sheets,
// taken from a real X server (CTest runs this program under scripts/with-xvfb) into
// <build>/screenshots/. The window works on a scratch home with the shipped
// schemes and tables, so the lists look as a new user's do.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QTableWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/custom_controller.h"
#include "ZanvoMac3Setting/editors/extended_view_controller.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "cloud/testing/blocking.h"
#include "config/settings_command_receiver.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;

using testing::grabShown;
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
  QPixmap grabWindow() { return grabShown(window.get()); }

  Answering handler;
  SettingsCommandReceiver receiver{bus, handler};
  std::unique_ptr<SettingWindow> window;
};

TEST_F(ScreenshotTest, EveryPane) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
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

TEST_F(ScreenshotTest, BackupsPaneWithThreeBackups) {
  CloudDatabase& backups = cloud.container().privateDatabase();
  for (const char* note : {"换电脑之前", "装好五笔以后", "周一的备份"}) {
    CloudRecord record("Backups", CloudRecord::newRecordName());
    record.set("Comment", std::string(note));
    record.set("DeviceType", std::string("Linux"));
    ASSERT_TRUE(zanvo::testing::saveNow(backups, record));
  }
  showPage(6);
  auto* pane = qobject_cast<BackUpControllerView*>(window->content()->currentShowingView());
  ASSERT_NE(pane, nullptr);
  for (int i = 0; i < 300 && pane->model().loading(); ++i) queue.waitForPosted(milliseconds(100));
  ASSERT_EQ(pane->model().rowCount(), 3);
  pane->tableView()->selectRow(0);
  settle();
  saveScreenshot(grabWindow(), "backups-pane");
}

TEST_F(ScreenshotTest, BackupsPaneWithoutAUsableAccount) {
  std::filesystem::create_directories(dir.file("config/ZanvoMac3"));
  zanvo::testing::writeFile(dir.file("config/ZanvoMac3/cloud-account.json"), "{\"url\": 3}");
  cloud = CloudAccess([this] {
    return CloudContainer::open(CloudPaths{dir.file("cloud-data"), dir.file("config"), dir.file("cache")});
  });
  showPage(6);
  saveScreenshot(grabWindow(), "backups-pane-no-account");
}

TEST_F(ScreenshotTest, Sheets) {
  showPage(3);  // copies the built-in schemes into the document folder
  config.setInputPlanName("小鹳双拼");
  SPEditorController editor(context, window.get());
  editor.move(120, 40);
  editor.show();
  settle();
  saveScreenshot(grabShown(&editor), "scheme-editor");
  editor.close();

  PbarController sheet(window.get());
  sheet.present();
  sheet.progress().setMaximum(4);
  sheet.progress().setValue(1.5);
  sheet.progress().setText("导入中...");
  sheet.setWindowTitle("导入码表");
  sheet.move(260, 200);
  settle();
  saveScreenshot(grabShown(&sheet), "progress-sheet");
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
  saveScreenshot(grabShown(&sheet), "extended-word-lists");
}

TEST_F(ScreenshotTest, CustomPhrases) {
  tables::ModelManager manager(paths.dataFolder(), config.sender());
  manager.open();
  std::vector<tables::CodeTable> rows;
  for (const auto& [code, text, weight] : std::vector<std::tuple<const char*, const char*, double>>{
           {"dz", "北京市海淀区中关村大街1号", 0},
           {"yx", "zanvo@example.com", 0},
           {"zjl", "此致敬礼", 1},
           {"vksj", "张三", 1},
           {"vksj", "+86 138 0013 8000", 2}}) {
    tables::CodeTable row;
    row.code = code;
    row.table = text;
    row.weight = weight;
    row.isContact = std::string(code) == "vksj";
    rows.push_back(row);
  }
  manager.insertCodes(rows);
  CustomController sheet(context, window.get());
  sheet.move(120, 40);
  sheet.show();
  settle();
  saveScreenshot(grabShown(&sheet), "custom-phrases");
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
