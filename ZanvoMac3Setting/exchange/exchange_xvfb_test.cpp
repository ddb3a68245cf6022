// Screenshots of the exchange page with shared tables and of its upload
// sheet, from a real X server (CTest runs this program under
// scripts/with-xvfb), into <build>/screenshots/, in the light and the dark
// palette. Each is checked so that a wrong picture fails: every label
// readable on what lies behind it (the selected row's too), the highlight
// under the selected row alone, nothing left below the rows a search keeps,
// the sheet inside the screen, the dark pane darker than the light one, the
// search field's placeholder whole on every tab at 960 and 512 px.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/exchange/fitted_placeholder.h"
#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "ZanvoMac3Setting/exchange/upload_controller.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/shell/side_list.h"
#include "ZanvoMac3Setting/shell/theme.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "config/settings_command_receiver.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;
using testing::expectOnScreen;
using testing::expectReadable;
using testing::grabShown;
using testing::saveScreenshot;
using testing::settle;

QString named(const char* name, bool dark) { return QString("%1-%2").arg(name, dark ? "dark" : "light"); }

// Checks that row `selected` of the list, and only it, lies on the
// highlight, the others on the list's base.
void expectSelectedRow(const QImage& image, QWidget* window, QTableWidget* table, int selected,
                       const QString& name) {
  const QPalette palette = table->viewport()->palette();
  for (int row = 0; row < table->rowCount(); ++row) {
    const QRect cell = table->visualItemRect(table->item(row, 0));
    const QColor behind =
        pixels::dominant(image, QRect(table->viewport()->mapTo(window, cell.topLeft()), cell.size()));
    if (row == selected) {
      // Without a window manager the window may be inactive: either counts.
      EXPECT_TRUE(pixels::near(behind, palette.color(QPalette::Active, QPalette::Highlight), 12) ||
                  pixels::near(behind, palette.color(QPalette::Inactive, QPalette::Highlight), 12))
          << name.toStdString() << ": the selected row lies on " << pixels::describe(behind).toStdString();
    } else {
      EXPECT_TRUE(pixels::near(behind, palette.color(QPalette::Base), 12))
          << name.toStdString() << ": row " << row << " lies on " << pixels::describe(behind).toStdString();
    }
  }
}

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
  // The desktop turns dark or light: the palette, then the side list and
  // the container, as the program follows it.
  void setDark(bool dark) {
    appearance.setDark(dark);
    Theme::applyPalette(dark);
    Theme::instance().post();
    queue.advance(SideListCell::kMoveDuration + milliseconds(100));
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
  QTableWidget* table = pane->tableView();
  double lightness[2] = {};
  for (bool dark : {false, true}) {
    setDark(dark);
    pane->searchField()->clear();
    settle();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(pane->model().codeTableName(), "经典版 86 五笔");
    const QString all = named("exchange-pane", dark);
    const QPixmap picture = grabShown(window.get());
    saveScreenshot(picture, all);
    const QImage image = picture.toImage();
    // Four rows of name and uploader, the first selected, the details, and
    // the side list's eight.
    EXPECT_GE(expectReadable(image, window.get(), pane, all), 4 * 2 + 3) << all.toStdString();
    EXPECT_GE(expectReadable(image, window.get(), window->sideList(), all), 8) << all.toStdString();
    expectSelectedRow(image, window.get(), table, 0, all);
    lightness[dark] = pixels::meanLightness(image, QRect(pane->mapTo(window.get(), QPoint(0, 0)), pane->size()));

    pane->searchField()->setText("五");
    settle();
    ASSERT_EQ(table->rowCount(), 2);
    const QString found = named("exchange-pane-search", dark);
    const QPixmap searched = grabShown(window.get());
    saveScreenshot(searched, found);
    const QImage narrowed = searched.toImage();
    EXPECT_GE(expectReadable(narrowed, window.get(), pane, found), 2 * 2 + 3) << found.toStdString();
    expectSelectedRow(narrowed, window.get(), table, 0, found);
    // Below the two rows the list is empty.
    const QRect lastRow = table->visualItemRect(table->item(1, 0));
    const QRect empty(table->viewport()->mapTo(window.get(), QPoint(0, lastRow.bottom() + 2)),
                      QSize(table->viewport()->width(), table->viewport()->height() - lastRow.bottom() - 4));
    EXPECT_EQ(pixels::inkCount(narrowed, empty, pixels::dominant(narrowed, empty), 30), 0)
        << found.toStdString() << ": rows left over from before";
  }
  EXPECT_LT(lightness[true] + 60, lightness[false]) << "the dark pane is not darker than the light one";
  setDark(false);
}

TEST_F(ExchangeScreenshotTest, TheUploadSheet) {
  ZvCloudControllerView* pane = showExchange();
  ASSERT_NE(pane, nullptr);
  for (bool dark : {false, true}) {
    setDark(dark);
    UploadController* sheet = pane->uploadTap();
    ASSERT_NE(sheet, nullptr);
    sheet->name()->setText("我的五笔");
    sheet->model().form().name = "我的五笔";
    sheet->nickname()->setText("小明");
    sheet->model().form().nickname = "小明";
    sheet->des()->setPlainText("在 86 版五笔上加了常用的网络词。");
    sheet->model().fileChosen("/home/me/我的五笔.txt");
    settle();
    const QString name = named("exchange-upload-sheet", dark);
    const QPixmap picture = grabShown(sheet);
    saveScreenshot(picture, name);
    EXPECT_GE(expectReadable(picture.toImage(), sheet, sheet, name), 4) << name.toStdString();
    expectOnScreen(sheet, name);
    sheet->cancelButton()->click();
    settle();
  }
  setDark(false);
}

// The search field's placeholder is never cut: on every tab, in a wide
// window and at 512 px, it fits the field (the scope of the search where
// there is room, else the kind alone); the tooltip always says what a
// search looks through.
TEST_F(ExchangeScreenshotTest, TheSearchPlaceholderFitsOnEveryTab) {
  ZvCloudControllerView* pane = showExchange();
  ASSERT_NE(pane, nullptr);
  QLineEdit* field = pane->searchField();
  for (const int width : {960, 512}) {
    window->resize(width, 680);
    settle();
    for (int tab = 0; tab < pane->tabs()->count(); ++tab) {
      const QString kind = pane->tabs()->tabText(tab);
      SCOPED_TRACE(QString("%1 px, %2").arg(width).arg(kind).toStdString());
      pane->tabs()->setCurrentIndex(tab);
      pumpUntil([&] { return !pane->model().loading(); });
      settle();
      const QString shown = field->placeholderText();
      EXPECT_TRUE(shown.startsWith(QStringLiteral("搜索") + kind)) << shown.toStdString();
      EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), FittedPlaceholder::room(field))
          << shown.toStdString() << " is cut in a field " << field->width() << " px wide";
      EXPECT_EQ(field->toolTip().toStdString(), pane->model().searchPlaceholder());
      EXPECT_TRUE(field->toolTip().contains(QStringLiteral("说明的前 128 字")));
      if (tab == 0 || tab + 1 == pane->tabs()->count()) {
        saveScreenshot(grabShown(window.get()), QString("exchange-search-%1-%2").arg(width).arg(tab));
      }
    }
  }
  window->resize(960, 680);
  pane->tabs()->setCurrentIndex(0);
  pumpUntil([&] { return !pane->model().loading(); });
  settle();
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
