// Screenshots of the exchange page with shared tables and of its upload
// sheet, from a real X server (CTest runs this program under
// scripts/with-xvfb), into <build>/screenshots/.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "ZanvoMac3Setting/exchange/upload_controller.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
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

class ExchangeScreenshotTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  ExchangeScreenshotTest() {
    registerBuiltInSheets(editors);
    // The pane's store is the fixture's cloud; others share into it too.
    CloudDatabase& own = cloud.container().publicDatabase();
    testing::ExchangeUser other(dir.file("cloud"), testing::kAlice);
    const struct {
      const char* name;
      const char* nick;
      const char* des;
      int64_t downloads;
      int64_t rows;
      bool mine;
    } tables[] = {
        {"经典版 86 五笔", "五笔爱好者", "常用的 86 版五笔，含简码与词组。", 1280, 62000, false},
        {"郑码", "老郑", "郑码字词全集，按频率排列。", 342, 45210, false},
        {"仓颉五代", "小明", "仓颉第五代，附常用词。", 96, 28000, false},
        {"我的拼音补充", "我", "平时积累的专有名词。", 12, 1200, true},
    };
    for (const auto& t : tables) {
      CloudRecord record("MainCodeTables", CloudRecord::newRecordName());
      record.set(zv_fields::kName, std::string(t.name));
      record.set(zv_fields::kUploadUserName, std::string(t.nick));
      record.set(zv_fields::kDescription, std::string(t.des));
      record.set(zv_fields::kDownloadTimes, t.downloads);
      record.set(zv_fields::kRowCount, t.rows);
      record.set(zv_fields::kVoteUpTimes, int64_t{0});
      record.set(zv_fields::kVoteDownTimes, int64_t{0});
      auto saved = zanvo::testing::saveNow(t.mine ? own : other.database, record);
      EXPECT_TRUE(saved) << saved.error().describe();
    }
    window = std::make_unique<SettingWindow>(context, bus, defaultPages(), [] {});
    window->resize(960, 680);
    window->move(0, 0);
    window->show();
    window->windowDidLoad();
    queue.advance(milliseconds(10));
    settle();
  }
  ZvCloudControllerView* showExchange() {
    window->selectPage(4);
    queue.advance(milliseconds(1000));
    settle();
    auto* pane = qobject_cast<ZvCloudControllerView*>(window->content()->currentShowingView());
    EXPECT_NE(pane, nullptr);
    if (!pane) return nullptr;
    pumpUntil([&] { return !pane->model().loading(); });
    settle();
    return pane;
  }

  Answering handler;
  SettingsCommandReceiver receiver{bus, handler};
  std::unique_ptr<SettingWindow> window;
};

TEST_F(ExchangeScreenshotTest, TheExchangeWithSharedTables) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
  ZvCloudControllerView* pane = showExchange();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->tableView()->rowCount(), 4);
  EXPECT_EQ(pane->model().codeTableName(), "经典版 86 五笔");
  settle();
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  saveScreenshot(shot, "exchange-pane");
  // Every record's name and uploader readable; the selected row's on the
  // highlight as strong as the desktop's own selections.
  QTableWidget* list = pane->tableView();
  ASSERT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()));
  int checked = 0;
  for (int row = 0; row < list->rowCount(); ++row) {
    checked += testing::expectReadable(shot.toImage(), window.get(), list->cellWidget(row, 0),
                                       QStringLiteral("exchange row %1").arg(row), row == 0 ? 3.0 : testing::kReadable);
  }
  EXPECT_EQ(checked, 8) << "a name and an uploader a row";

  pane->searchField()->setText("五");
  settle();
  EXPECT_EQ(pane->tableView()->rowCount(), 2);
  saveScreenshot(window->screen()->grabWindow(window->winId()), "exchange-pane-search");
}

TEST_F(ExchangeScreenshotTest, TheUploadSheet) {
  ZvCloudControllerView* pane = showExchange();
  ASSERT_NE(pane, nullptr);
  UploadController* sheet = pane->uploadTap();
  ASSERT_NE(sheet, nullptr);
  sheet->name()->setText("我的五笔");
  sheet->model().form().name = "我的五笔";
  sheet->nickname()->setText("小明");
  sheet->model().form().nickname = "小明";
  sheet->des()->setPlainText("在 86 版五笔上加了常用的网络词。");
  sheet->model().fileChosen("/home/me/我的五笔.txt");
  settle();
  saveScreenshot(sheet->screen()->grabWindow(sheet->winId()), "exchange-upload-sheet");
  sheet->cancelButton()->click();
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
