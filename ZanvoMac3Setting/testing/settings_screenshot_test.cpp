// Screenshots of the settings window, each pane in turn, and its sheets,
// taken from a real X server (CTest runs this program under scripts/with-xvfb) into
// <build>/screenshots/. The window works on a scratch home with the shipped
// schemes and tables, so the lists look as a new user's do.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/dialogs/qt_dialogs.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/custom_controller.h"
#include "ZanvoMac3Setting/editors/extended_view_controller.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/panes/keys_controller_view.h"
#include "ZanvoMac3Setting/panes/key_logger_controller.h"
#include "ZanvoMac3Setting/panes/ui_setting_view.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/qt_translations.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/shell/side_list.h"
#include "ZanvoMac3Setting/shell/theme.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "cloud/testing/blocking.h"
#include "tables/phrase_text.h"
#include "config/settings_command_receiver.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "platform/testing/window_wait.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;

using testing::expectOnScreen;
using testing::expectReadable;
using testing::expectTableReadable;
using testing::grabShown;
using testing::saveScreenshot;
using testing::settle;

// A widget's rectangle in its window's coordinates.
QRect inWindow(QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

// Checks that the side list's selected row, and only it, lies on the
// highlight: its cell's background differs from the list's, the others'
// are the list's.
void expectSideListHighlight(const QImage& image, SideList* list, const QString& name) {
  const QColor background = pixels::dominant(image, inWindow(list).adjusted(0, 0, 0, -20));
  for (int row = 0; row < list->rowCount(); ++row) {
    const QColor behind = pixels::dominant(image, inWindow(list->cell(row)));
    if (row == list->selectedRow()) {
      EXPECT_FALSE(pixels::near(behind, background, 6))
          << name.toStdString() << ": the selected row " << row << " shows no highlight";
    } else {
      EXPECT_TRUE(pixels::near(behind, background, 6))
          << name.toStdString() << ": row " << row << " lies on " << pixels::describe(behind).toStdString();
    }
  }
}

// Checks that no shown button of `root` is narrower than its text.
void expectNoClippedButton(QWidget* root, const QString& name) {
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    EXPECT_GE(button->width(), text + 8) << name.toStdString() << ": \"" << button->text().toStdString()
                                         << "\" is clipped";
  }
}

// Checks that every shown text of `pane` (labels, buttons, check boxes) can
// be read whole: as wide as its text needs (a wrapping label as high as its
// lines need), and not hidden in part by a box around it.
void expectNoTextCut(QWidget* pane, const QString& name) {
  for (QWidget* widget : pane->findChildren<QWidget*>()) {
    auto* label = qobject_cast<QLabel*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // Push buttons: expectNoClippedButton (a "?" is narrower than Qt's least).
    if (!widget->isVisible() || (!label && !button) || qobject_cast<QPushButton*>(widget)) continue;
    const QString text = label ? label->text() : button->text();
    if (text.isEmpty() || (label && !label->pixmap().isNull())) continue;
    const std::string what = name.toStdString() + ": \"" + text.toStdString() + "\"";
    if (label && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what << " loses lines";
    } else {
      EXPECT_GE(widget->width(), widget->sizeHint().width()) << what << " is cut at the right";
    }
    QRect seen(widget->mapTo(pane, QPoint(0, 0)), widget->size());
    for (QWidget* box = widget->parentWidget(); box && box != pane; box = box->parentWidget()) {
      seen &= QRect(box->mapTo(pane, QPoint(0, 0)), box->size());
    }
    seen &= pane->rect();
    EXPECT_EQ(seen.size(), widget->size()) << what << " is hidden in part by the box around it";
  }
}

// Runs `inspect` on the next modal dialog once it is shown and drawn, then
// closes it with its escape button; a dialog that never shows fails.
void whenModalShows(std::function<void(QWidget*)> inspect) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect = std::move(inspect)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
    poll->stop();
    poll->deleteLater();
    settle();
    inspect(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->escapeButton()) {
      box->escapeButton()->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  });
  poll->start();
}

// Checks that `dialog` sits centred on `window` (within what a missing
// window manager's frame moves it by) and inside it.
void expectCentredOn(QWidget* dialog, QWidget* window, const QString& name) {
  const QRect frame = window->frameGeometry();
  const QRect box = dialog->frameGeometry();
  EXPECT_LE(std::abs(box.center().x() - frame.center().x()), 40) << name.toStdString();
  EXPECT_LE(std::abs(box.center().y() - frame.center().y()), 60) << name.toStdString();
  EXPECT_TRUE(frame.contains(box)) << name.toStdString() << " hangs off the window: (" << box.x() << ", "
                                   << box.y() << ") " << box.width() << " x " << box.height();
}

class Answering : public SettingsCommandHandler {
 public:
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  bool accessTrusted() override { return true; }
};

class ScreenshotTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  ScreenshotTest() {
    // The program's palette, as it sets it at launch.
    Theme::applyPalette(false);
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
  expectOnScreen(window.get(), "the settings window");
  for (int page = 0; page < 8; ++page) {
    if (page > 0) {
      showPage(page);
    } else {
      // The first pane shows at once; its preview fades in.
      queue.advance(milliseconds(1000));
      settle();
    }
    EXPECT_EQ(window->lastIndex(), page);
    const QString name = QString("pane-%1").arg(page);
    const QPixmap picture = grabWindow();
    saveScreenshot(picture, name);
    const QImage image = picture.toImage();
    if (auto* appearance = qobject_cast<UISettingView*>(window->content()->currentShowingView())) {
      const QRect preview = inWindow(appearance->candidateView());
      EXPECT_GT(pixels::inkCount(image, preview, pixels::dominant(image, preview)), 200)
          << name.toStdString() << ": the candidate preview is blank";
    }
    // The side list's eight, and a text of the pane's own at least.
    EXPECT_GE(expectReadable(image, window.get(), window.get(), name), 9) << name.toStdString();
    expectSideListHighlight(image, window->sideList(), name);
    expectNoClippedButton(window->content(), name);
    // Group boxes are as high as what they hold, without empty bands (a
    // list grows to fill its pane).
    for (QGroupBox* box : window->content()->findChildren<QGroupBox*>()) {
      if (!box->isVisible() || box->findChild<QAbstractItemView*>()) continue;
      EXPECT_LE(box->height() - box->sizeHint().height(), 12)
          << name.toStdString() << ": \"" << box->title().toStdString() << "\" is " << box->height()
          << " high for " << box->sizeHint().height();
    }
  }
}

// Tiled at half the width of a 1600-pixel or a 1024-pixel screen, every pane
// can still be read whole: it is never narrower than its layout needs, its
// texts are whole, and what the window cannot show scrolls into view.
TEST_F(ScreenshotTest, EveryPaneAtHalfWidth) {
  for (const int width : {800, 512}) {
    window->resize(width, 680);
    settle();
    QScrollArea* scroll = window->content()->scrollArea();
    for (int page = 0; page < 8; ++page) {
      showPage(page);
      const QString name = QString("pane-%1-%2").arg(page).arg(width);
      saveScreenshot(grabWindow(), name);
      QWidget* pane = window->content()->currentShowingView();
      ASSERT_NE(pane, nullptr) << name.toStdString();
      EXPECT_GE(pane->width(), pane->minimumSizeHint().width())
          << name.toStdString() << ": the pane is squeezed to " << pane->width() << " of the "
          << pane->minimumSizeHint().width() << " it needs";
      if (pane->width() > scroll->viewport()->width()) {
        EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible()) << name.toStdString() << ": clipped, no scroll bar";
      }
      if (pane->height() > scroll->viewport()->height()) {
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << name.toStdString() << ": clipped, no scroll bar";
      }
      expectNoClippedButton(pane, name);
      expectNoTextCut(pane, name);
    }
  }
}

// The appearance pane's preview, horizontal and vertical, in the light and
// the dark look (the whole desktop dark for the latter).
TEST_F(ScreenshotTest, AppearancePreview) {
  double previewLightness[2][2] = {};
  for (bool vertical : {false, true}) {
    for (bool dark : {false, true}) {
      appearance.setDark(dark);
      candidates::refreshIsDark(config, appearance);
      config.setVerticalCandidates(vertical);
      config.setSelectedColor(dark ? 0x3A7BD5 : -1);
      config.setBufferDisplayPosition(vertical ? 1 : 2);
      showPage(1);
      showPage(0);
      auto* pane = qobject_cast<UISettingView*>(window->content()->currentShowingView());
      ASSERT_NE(pane, nullptr);
      ASSERT_NE(pane->candidateView(), nullptr);
      EXPECT_EQ(pane->candidateView()->darkLook(), dark);
      queue.advance(milliseconds(1000));
      settle();
      EXPECT_DOUBLE_EQ(pane->candidateView()->alphaValue(), 1.0) << "faded in";
      const QString name = QString("appearance-%1-%2").arg(vertical ? "v" : "h", dark ? "dark" : "light");
      const QPixmap picture = grabWindow();
      saveScreenshot(picture, name);
      const QImage image = picture.toImage();
      // The preview: its background in its look, ink in every cell where
      // the layout puts it, the highlight's colour under the first.
      UI_CandidateView* preview = pane->candidateView();
      const QRect bar = inWindow(preview);
      const double scale = preview->scale();
      const auto place = [&](const desk::UpRect& r) {
        const QRectF flipped = desk::flipInside(r, preview->frameSize().height);
        return QRect(bar.x() + qRound(flipped.x() * scale), bar.y() + qRound(flipped.y() * scale),
                     qRound(flipped.width() * scale), qRound(flipped.height() * scale));
      };
      EXPECT_TRUE(pixels::near(pixels::dominant(image, bar), preview->background(), 6))
          << name.toStdString() << ": the preview lies on " << pixels::describe(pixels::dominant(image, bar)).toStdString();
      ASSERT_GE(preview->visibleCandidateCells().size(), 5u) << name.toStdString();
      for (const CandidateCell* cell : preview->visibleCandidateCells()) {
        EXPECT_GT(pixels::inkCount(image, place(cell->frame()), pixels::dominant(image, place(cell->frame()))), 20)
            << name.toStdString() << ": no text in cell " << cell->number();
      }
      // The numbers of the cells that are not selected, readable on the bar
      // (grey ones on the dark look were about 1.5:1).
      const candidates::CellColorSettings colours = preview->cellColors();
      for (const CandidateCell* cell : preview->visibleCandidateCells()) {
        if (cell->isSelected()) continue;
        const QRect frame = place(cell->frame());
        const desk::UpRect label = cell->paint(vertical, colours, false).labelRect;
        const QRectF flipped = desk::flipInside(label, cell->frame().height);
        const QRect number(frame.x() + qRound(flipped.x() * scale) - 1, frame.y() + qRound(flipped.y() * scale) - 1,
                           qRound(flipped.width() * scale) + 2, qRound(flipped.height() * scale) + 2);
        EXPECT_GE(pixels::textContrast(image, number), testing::kReadable)
            << name.toStdString() << ": the number of cell " << cell->number();
      }
      const QRect highlight = place(preview->highlightFrame());
      EXPECT_TRUE(pixels::near(pixels::dominant(image, highlight), preview->highlightColor(), 10))
          << name.toStdString() << ": under the highlight lies "
          << pixels::describe(pixels::dominant(image, highlight)).toStdString() << ", not "
          << pixels::describe(preview->highlightColor()).toStdString();
      previewLightness[vertical][dark] = pixels::meanLightness(image, bar);
    }
  }
  for (bool vertical : {false, true}) {
    EXPECT_LT(previewLightness[vertical][true] + 60, previewLightness[vertical][false])
        << "the dark preview is not darker than the light one";
  }
  appearance.setDark(false);
  candidates::refreshIsDark(config, appearance);
}

TEST_F(ScreenshotTest, KeysPaneAndStatistics) {
  showPage(2);
  auto* keys = qobject_cast<KeysControllerView*>(window->content()->currentShowingView());
  ASSERT_NE(keys, nullptr);
  {
    const QPixmap picture = grabWindow();
    saveScreenshot(picture, "keys-pane");
    EXPECT_GE(expectReadable(picture.toImage(), window.get(), keys, "keys-pane"), 25);
  }
  // The shortcut rows, one of them changed from its default.
  keys->row("s2t")->recorder()->record({40, 4096 + 2048});
  window->content()->scrollArea()->ensureWidgetVisible(keys->boxes()[6], 0, 0);
  settle();
  {
    const QPixmap picture = grabWindow();
    saveScreenshot(picture, "keys-pane-shortcuts");
    EXPECT_GE(expectReadable(picture.toImage(), window.get(), keys, "keys-pane-shortcuts"), 23);
  }

  tables::ModelManager manager(paths.dataFolder(), config.sender());
  manager.open();
  manager.keyCountTotal(false);
  KeyLoggerController sheet(manager, [] { return std::chrono::system_clock::now(); }, window.get());
  sheet.move(300, 200);
  sheet.show();
  settle();
  const QPixmap statistics = grabShown(&sheet);
  saveScreenshot(statistics, "typing-statistics");
  EXPECT_GE(expectReadable(statistics.toImage(), &sheet, &sheet, "typing-statistics"), 16);
  expectOnScreen(&sheet, "typing-statistics");
}

TEST_F(ScreenshotTest, DoublePinyinMode) {
  config.setSuperSP(false);
  config.setQuanPin(false);
  showPage(3);
  const QPixmap picture = grabWindow();
  saveScreenshot(picture, "input-mode-shuangpin");
  expectNoClippedButton(window->content(), "input-mode-shuangpin");
  EXPECT_GE(expectReadable(picture.toImage(), window.get(), window->content(), "input-mode-shuangpin"), 18);
}

TEST_F(ScreenshotTest, InputModeInExpertMode) {
  config.setSuperSP(true);
  showPage(3);
  auto* pane = qobject_cast<InputModeView*>(window->content()->currentShowingView());
  ASSERT_NE(pane, nullptr);
  pane->model().inputModeIndex.set(InputModeModel::expert);
  queue.advance(milliseconds(700));
  settle();
  const QPixmap picture = grabWindow();
  saveScreenshot(picture, "input-mode-expert");
  EXPECT_GE(expectReadable(picture.toImage(), window.get(), window->content(), "input-mode-expert"), 24);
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
  const QPixmap picture = grabWindow();
  saveScreenshot(picture, "backups-pane");
  EXPECT_GE(expectTableReadable(picture.toImage(), window.get(), pane->tableView(), "backups-pane"), 3);
  expectReadable(picture.toImage(), window.get(), pane, "backups-pane");
}

TEST_F(ScreenshotTest, BackupsPaneWithoutAUsableAccount) {
  std::filesystem::create_directories(dir.file("config/ZanvoMac3"));
  zanvo::testing::writeFile(dir.file("config/ZanvoMac3/cloud-account.json"), "{\"url\": 3}");
  cloud = CloudAccess([this] {
    return CloudContainer::open(CloudPaths{dir.file("cloud-data"), dir.file("config"), dir.file("cache")});
  });
  showPage(6);
  const QPixmap picture = grabWindow();
  saveScreenshot(picture, "backups-pane-no-account");
  EXPECT_GE(expectReadable(picture.toImage(), window.get(), window->content(), "backups-pane-no-account"), 1);
}

TEST_F(ScreenshotTest, Sheets) {
  showPage(3);  // copies the built-in schemes into the document folder
  config.setInputPlanName("小鹳双拼");
  SPEditorController editor(context, window.get());
  editor.move(120, 40);
  editor.show();
  settle();
  const QPixmap picture = grabShown(&editor);
  saveScreenshot(picture, "scheme-editor");
  EXPECT_GE(expectReadable(picture.toImage(), &editor, &editor, "scheme-editor"), 8);
  expectOnScreen(&editor, "scheme-editor");
  editor.close();

  PbarController sheet(window.get());
  sheet.present();
  sheet.progress().setMaximum(4);
  sheet.progress().setValue(1.5);
  sheet.progress().setText("导入中...");
  sheet.setWindowTitle("导入码表");
  sheet.move(260, 200);
  settle();
  const QPixmap progress = grabShown(&sheet);
  saveScreenshot(progress, "progress-sheet");
  const QImage image = progress.toImage();
  EXPECT_GE(expectReadable(image, &sheet, &sheet, "progress-sheet"), 1);
  // 1.5 of 4: the bar's filled part ends near 37 % of its width.
  QProgressBar* bar = sheet.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  const QRect groove = inWindow(bar).adjusted(2, 2, -2, -2);
  const QColor fill = bar->palette().color(QPalette::Active, QPalette::Highlight);
  int filled = 0;
  for (int x = groove.left(); x <= groove.right(); ++x) {
    if (pixels::near(image.pixelColor(x, groove.center().y()), fill, 40)) ++filled;
  }
  EXPECT_NEAR(double(filled) / groove.width(), 0.375, 0.08) << "filled " << filled << " of " << groove.width();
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
  const QPixmap picture = grabShown(&sheet);
  saveScreenshot(picture, "extended-word-lists");
  EXPECT_GE(expectTableReadable(picture.toImage(), &sheet, sheet.tableView(), "extended-word-lists"), 3);
  EXPECT_GE(expectReadable(picture.toImage(), &sheet, &sheet, "extended-word-lists"), 4);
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
  const QPixmap picture = grabShown(&sheet);
  saveScreenshot(picture, "custom-phrases");
  expectReadable(picture.toImage(), &sheet, &sheet, "custom-phrases");
  EXPECT_GE(expectTableReadable(picture.toImage(), &sheet, sheet.tableView(), "custom-phrases"), 10)
      << "the five phrases, code and text";
}


// The program's own look follows the desktop, never the candidate skin: with
// the dark skin on a light desktop the side list stays light and readable;
// a dark desktop makes it dark and still readable, at once and back again.
TEST_F(ScreenshotTest, ReadableInEverySkinAndFollowsTheDesktop) {
  // The desktop's palette again for the tests after this one, however it ends.
  struct Restore {
    ~Restore() { Theme::applyPalette(false); }
  } restore;
  window->hide();
  config.setSkinColor(2);  // 深色
  appearance.setDark(false);
  SettingApp app(context, bus, defaultPages(), [] {});
  app.launch({});
  SettingWindow* shown = app.window();
  shown->resize(960, 680);
  shown->move(0, 0);
  queue.advance(milliseconds(1000));
  settle();
  const auto take = [&](const QString& name) {
    const QPixmap picture = grabShown(shown);
    saveScreenshot(picture, name);
    const QImage image = picture.toImage();
    EXPECT_GE(expectReadable(image, shown, shown, name), 30) << name.toStdString();
    expectSideListHighlight(image, shown->sideList(), name);
    return pixels::meanLightness(image, inWindow(shown->sideList()));
  };
  const double lightSkinDark = take("theme-light-desktop-dark-skin");
  EXPECT_GT(lightSkinDark, 200) << "the dark skin darkened the settings program";

  // The desktop turns dark while the program runs.
  appearance.setDark(true);
  queue.advance(SettingApp::kThemeDelay + SideListCell::kMoveDuration + milliseconds(10));
  settle();
  const double darkDesktop = take("theme-dark-desktop");
  EXPECT_LT(darkDesktop, 90) << "the side list does not follow the dark desktop";
  EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);

  // And back, without a restart; the skin changes nothing of it.
  config.setSkinColor(1);
  appearance.setDark(false);
  queue.advance(SettingApp::kThemeDelay + SideListCell::kMoveDuration + milliseconds(10));
  settle();
  EXPECT_GT(take("theme-light-desktop"), 200);
  app.window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The alerts that ran without a parent (a backup's note, the restore and
// delete questions, the phrase import's errors) open centred on the window,
// as do the sheets and choosers; Qt's own buttons read Chinese.
TEST_F(ScreenshotTest, DialogsOpenCentredOnTheWindowInChinese) {
  ASSERT_TRUE(installQtChineseTranslations()) << "qt6-translations-l10n (scripts/setup)";
  QtDialogs dialogs;
  int shown = 0;
  whenModalShows([&](QWidget* box) {
    ++shown;
    const QPixmap picture = grabShown(box);
    saveScreenshot(picture, "alert-confirm");
    expectCentredOn(box, window.get(), "the confirm alert");
    EXPECT_GE(expectReadable(picture.toImage(), box, box, "alert-confirm"), 4);
  });
  EXPECT_FALSE(runConfirmAlert(dialogs, QStringLiteral("确定要恢复吗？"), QStringLiteral("当前的设置会被备份中的替换。")));
  whenModalShows([&](QWidget* box) {
    ++shown;
    expectCentredOn(box, window.get(), "the note alert");
  });
  EXPECT_FALSE(runTextInputAlert(dialogs, QStringLiteral("备注"), QStringLiteral("给这个备份写个备注"), true, QString()));
  EXPECT_EQ(shown, 2);

  // A sheet of a pane, and the file chooser with Qt's own texts.
  bool answered = false;
  AlertSpec alert;
  alert.message = QStringLiteral("导入失败");
  alert.informative = QStringLiteral("第 3 行没有编码。");
  dialogs.beginSheet(window->content(), alert, [&](const AlertAnswer&) { answered = true; });
  auto* sheet = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(zanvo::testing::waitForExposed(sheet));
  expectCentredOn(sheet, window.get(), "the sheet");
  sheet->buttons().front()->click();
  EXPECT_TRUE(answered);

  // In a folder of tables to import, as a user opens it.
  const std::filesystem::path tables = documentFolder() / "导入";
  std::filesystem::create_directories(tables / "旧码表");
  for (const char* name : {"主码表.txt", "词组.txt", "zanvo-classic-86-wubi-2026.txt"}) {
    zanvo::testing::writeFile(tables / name, "a\t工\n");
  }
  // It starts at home (no documents folder there), not in the folder the
  // program was started from.
  zanvo::testing::ScratchDir home;
  zanvo::testing::ScopedEnv homeEnv("HOME", home.path().string());
  dialogs.chooseFile(nullptr, {QStringLiteral("txt")}, [](const std::optional<QString>&) {});
  auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->directory().absolutePath().toStdString(), home.path().string());
  EXPECT_NE(chooser->directory().absolutePath(), QDir::currentPath());
  auto* files = chooser->findChild<QFileSystemModel*>();
  auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_TRUE(files && view) << "Qt's own chooser";
  QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
  chooser->setDirectory(QString::fromStdString(tables.string()));
  ASSERT_TRUE(zanvo::testing::waitForExposed(chooser));
  ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(zanvo::testing::kWaitLimitMs)) << "the folder never loaded";
  settle();
  const QPixmap picture = grabShown(chooser);
  saveScreenshot(picture, "file-chooser");
  expectCentredOn(chooser, window.get(), "the file chooser");
  // Its labels and buttons drawn, readable.
  EXPECT_GE(expectReadable(picture.toImage(), chooser, chooser, "file-chooser"), 4);
  // Size, kind and date whole in their columns at the dialog's own size: a
  // date cut in the middle ("14 Dec...:06:54") fails.
  const QModelIndex folder = view->rootIndex();
  ASSERT_EQ(view->model()->rowCount(folder), 4);
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  int cells = 0;
  for (int row = 0; row < view->model()->rowCount(folder); ++row) {
    for (int column = 1; column < view->model()->columnCount(folder); ++column) {
      if (view->isColumnHidden(column)) continue;
      const QModelIndex index = view->model()->index(row, column, folder);
      const QString text = index.data().toString();
      if (text.isEmpty()) continue;  // a folder's size
      const QRect cell = view->visualRect(index);
      EXPECT_TRUE(view->viewport()->rect().contains(cell))
          << "\"" << text.toStdString() << "\" lies outside the list, at x " << cell.x();
      EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + 2 * margin, cell.width())
          << "\"" << text.toStdString() << "\" is cut in a column " << cell.width() << " wide";
      ++cells;
    }
  }
  EXPECT_GE(cells, 4 * 2 + 3) << "kinds and dates of four, sizes of three";
  // Kinds in Chinese too: a folder's (Qt's catalogue lacks it) and a text
  // file's (from the locale), whatever the locale the test runs in.
  const QModelIndex oldTables = files->index(QString::fromStdString((tables / "旧码表").string()), 2);
  EXPECT_EQ(oldTables.data().toString(), QStringLiteral("文件夹"));
  const QModelIndex table = files->index(QString::fromStdString((tables / "词组.txt").string()), 2);
  EXPECT_TRUE(table.data().toString().contains(QRegularExpression(QStringLiteral("^[\\x{4e00}-\\x{9fff}]+$"))))
      << table.data().toString().toStdString();
  auto* buttons = chooser->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  ASSERT_FALSE(buttons->buttons().isEmpty());
  for (QAbstractButton* button : buttons->buttons()) {
    EXPECT_TRUE(button->text().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
        << button->text().toStdString();
  }
  chooser->reject();
}

// How far the rim of a check box's or radio button's indicator stands out
// from `panel`: along the rim (each side of a box, every 15 degrees of a
// circle) the strongest of the pixels within a pixel of it, then the median
// of those.
double rimContrast(const QImage& image, const QRect& indicator, const QColor& panel, bool round) {
  std::vector<double> along;
  const auto strongest = [&](QPointF at) {
    double best = 1;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
        if (image.rect().contains(p)) best = std::max(best, pixels::contrast(image.pixelColor(p), panel));
      }
    }
    return best;
  };
  const QRectF r = QRectF(indicator).adjusted(0.5, 0.5, -0.5, -0.5);
  if (round) {
    const double radius = std::min(r.width(), r.height()) / 2 - 0.5;
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const double a = degrees * M_PI / 180;
      along.push_back(strongest(r.center() + QPointF(std::cos(a), std::sin(a)) * radius));
    }
  } else {
    for (double t = 0.25; t <= 0.75; t += 0.25) {
      along.push_back(strongest({r.left() + t * r.width(), r.top()}));
      along.push_back(strongest({r.left() + t * r.width(), r.bottom()}));
      along.push_back(strongest({r.left(), r.top() + t * r.height()}));
      along.push_back(strongest({r.right(), r.top() + t * r.height()}));
    }
  }
  std::sort(along.begin(), along.end());
  return along[along.size() / 2];
}

// In the dark palette and the light one, an unchecked check box or radio
// button shows where it is: its rim stands out from the panel at 3:1, the
// least for a control's boundary (it was 1.16:1 in the dark).
TEST_F(ScreenshotTest, IndicatorsStandOutInEveryPalette) {
  struct Restore {
    ~Restore() {
      Theme::applyPalette(false);
      Theme::instance().post();
    }
  } restore;
  for (const bool dark : {true, false}) {
    // As the program does a moment after the desktop changes: the side list
    // follows too, so the pictures show what a user sees.
    Theme::applyPalette(dark);
    Theme::instance().post();
    settle();
    int measured = 0;
    for (int page : {0, 2, 3}) {
      showPage(page);
      const QString name = QString("indicators-%1-%2").arg(dark ? "dark" : "light").arg(page);
      const QPixmap picture = grabWindow();
      saveScreenshot(picture, name);
      const QImage image = picture.toImage();
      QWidget* pane = window->content()->currentShowingView();
      for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
        auto* box = qobject_cast<QCheckBox*>(button);
        auto* radio = qobject_cast<QRadioButton*>(button);
        if ((!box && !radio) || !button->isVisible() || !button->isEnabled() || button->isChecked()) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator =
            button->style()
                ->subElementRect(box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button)
                .translated(inWindow(button).topLeft());
        if (!image.rect().contains(indicator)) continue;
        // The panel just left of the indicator.
        const QColor panel = image.pixelColor(indicator.left() - 3, indicator.center().y());
        const double contrast = rimContrast(image, indicator, panel, radio != nullptr);
        EXPECT_GE(contrast, 3.0) << name.toStdString() << ": \"" << button->text().toStdString() << "\" "
                                 << pixels::describe(panel).toStdString();
        ++measured;
      }
    }
    EXPECT_GE(measured, 6) << (dark ? "dark" : "light");
  }
}

// Alerts are wide enough for sentences, and a name in “” never breaks across
// lines ("巨表" over "4M" was one): the text's lines as Qt lays them out,
// checked against the lines of ink in the picture.
TEST_F(ScreenshotTest, AlertsKeepNamesWhole) {
  QtDialogs dialogs;
  const QStringList names = {QStringLiteral("巨表4M"), QStringLiteral("自然码（我的）"), QStringLiteral("智能ABC")};
  AlertSpec alert;
  alert.message = QStringLiteral("双拼方案已重新载入");
  alert.informative = QStringLiteral("码表“巨表4M”已导入，共 4000000 行；方案“自然码（我的）”已在使用。"
                                     "输入法已按方案文件重新载入双拼方案“智能ABC”，下一个字起生效。");
  dialogs.beginSheet(window->content(), alert, {});
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(zanvo::testing::waitForExposed(box));
  settle();
  const QPixmap picture = grabShown(box);
  saveScreenshot(picture, "alert-names");
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), 400) << "wide enough for a sentence";

  // The label's layout: its text at its width, in its font.
  QTextDocument layout;
  layout.setDefaultFont(label->font());
  layout.setDocumentMargin(0);
  layout.setHtml(label->text());
  layout.setTextWidth(label->contentsRect().width());
  layout.size();  // lays it out
  int lines = 0;
  for (QTextBlock block = layout.begin(); block.isValid(); block = block.next()) lines += block.layout()->lineCount();
  for (const QString& name : names) {
    const QTextCursor found = layout.find(name);
    ASSERT_FALSE(found.isNull()) << name.toStdString();
    const QTextLayout* text = found.block().layout();
    const QTextLine first = text->lineForTextPosition(found.selectionStart() - found.block().position());
    const QTextLine last = text->lineForTextPosition(found.selectionEnd() - 1 - found.block().position());
    ASSERT_TRUE(first.isValid() && last.isValid()) << name.toStdString();
    EXPECT_EQ(first.lineNumber(), last.lineNumber()) << name.toStdString() << " breaks across lines";
  }
  // As many lines of ink in the picture.
  const QImage image = picture.toImage();
  const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
  const QColor behind = pixels::dominant(image, area);
  int inked = 0;
  bool inLine = false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const bool ink = pixels::inkCount(image, QRect(area.left(), y, area.width(), 1), behind) > 0;
    if (ink && !inLine) ++inked;
    inLine = ink;
  }
  EXPECT_EQ(inked, lines) << "the picture has other lines than the layout";
  box->done(0);
}

// A short alert shows its whole text and its whole title: "导出成功！"
// came in a box so narrow its title read "赞…".
TEST_F(ScreenshotTest, ShortAlertsShowTheirWholeText) {
  const QString program = QStringLiteral("赞沃输入法设置");  // as the program names itself
  QGuiApplication::setApplicationDisplayName(program);
  struct Restore {
    ~Restore() { QGuiApplication::setApplicationDisplayName({}); }
  } restore;
  QtDialogs dialogs;
  for (const auto& [message, informative] : std::vector<std::pair<QString, QString>>{
           {QString::fromUtf8(tables::PhraseText::kExported.data(), tables::PhraseText::kExported.size()), {}},
           {QStringLiteral("导入失败"), QStringLiteral("第 3 行没有编码。")},
           {QStringLiteral("无法恢复此备份，现有配置没有改动"),
            QStringLiteral("取回备份失败：要传送的文件无法读取。\n详细信息：asset "
                           "c11eb7ae9ab790a1b65a106e860c9d3b1b18773d42c54cee23be047de53b1326 is damaged")}}) {
    AlertSpec alert;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {QStringLiteral("好")};
    dialogs.beginSheet(window->content(), alert, {});
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(zanvo::testing::waitForExposed(box));
    settle();
    saveScreenshot(grabShown(box), "alert-short");
    expectNoTextCut(box, message);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(message))
        << message.toStdString() << " is cut at the right";
    // A word that cannot break (a file's id) is not cut at the right.
    if (auto* second = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        second && !informative.isEmpty()) {
      const int id = second->fontMetrics().horizontalAdvance(
          QStringLiteral("c11eb7ae9ab790a1b65a106e860c9d3b1b18773d42c54cee23be047de53b1326"));
      if (informative.contains(QStringLiteral("c11eb7"))) {
        EXPECT_GE(second->contentsRect().width(), id) << "the id in the details is cut";
      }
    }
    // A window manager's title bar holds the title, with the program's name
    // Qt appends, beside an icon and three buttons.
    const QString shown = box->windowTitle() + QStringLiteral(" — ") + program;
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(box->width(), title.horizontalAdvance(shown) + 100)
        << message.toStdString() << ": the title \"" << shown.toStdString() << "\" is cut";
    box->done(0);
  }
}

// Choosing 竖排 or 横排 leaves the pane where it is: the boxes keep their
// places, the clicked button stays under the pointer.
TEST_F(ScreenshotTest, TheLayoutSwitchKeepsThePaneInPlace) {
  config.setVerticalCandidates(false);
  showPage(1);
  showPage(0);
  auto* pane = qobject_cast<UISettingView*>(window->content()->currentShowingView());
  ASSERT_NE(pane, nullptr);
  QRadioButton* vertical = nullptr;
  QRadioButton* horizontal = nullptr;
  for (QRadioButton* radio : pane->findChildren<QRadioButton*>()) {
    if (radio->text() == QStringLiteral("竖排")) vertical = radio;
    if (radio->text() == QStringLiteral("横排")) horizontal = radio;
  }
  ASSERT_TRUE(vertical && horizontal);
  const auto places = [&] {
    std::vector<QRect> rects;
    for (QGroupBox* box : pane->findChildren<QGroupBox*>()) rects.push_back(inWindow(box));
    rects.push_back(inWindow(vertical));
    return rects;
  };
  const std::vector<QRect> before = places();
  const QImage light = grabWindow().toImage();
  for (QRadioButton* button : {vertical, horizontal}) {
    QTest::mouseClick(button, Qt::LeftButton);
    queue.advance(milliseconds(1000));
    settle();
    EXPECT_EQ(config.verticalCandidates(), button == vertical);
    EXPECT_EQ(places(), before) << "after " << button->text().toStdString();
  }
  // Drawn in place too: the boxes away from the pointer look the same.
  const QImage after = grabWindow().toImage();
  const QList<QGroupBox*> boxes = pane->findChildren<QGroupBox*>();
  ASSERT_EQ(boxes.size(), 3);
  const QRect still = inWindow(boxes[1]).united(inWindow(boxes[2])).intersected(inWindow(window->content()));
  EXPECT_EQ(light.copy(still), after.copy(still));
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  // Qt's choosers keep their columns and the folders visited in the user's
  // QtProject.conf: this run's own, as a new user's, and the tester's untouched.
  zanvo::testing::ScratchDir config;
  zanvo::testing::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
