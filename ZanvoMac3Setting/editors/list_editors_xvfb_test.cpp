// The list editors on a real X server (CTest runs this program under
// scripts/with-xvfb): typing into the prefix sheet, the running programs' windows in
// the silent-application menu, and screenshots of the four sheets into
// <build>/screenshots/.
#include <unistd.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/boot_button_prefix_controller.h"
#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"
#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/editors/punc_map_editor.h"
#include "ZanvoMac3Setting/editors/silence_manager.h"
#include "ZanvoMac3Setting/shell/theme.h"
#include "ZanvoMac3Setting/testing/list_editor_support.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "platform/desk/running_applications.h"
#include "platform/testing/window_wait.h"

// Xlib last: its macros (None, Bool, …) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zanvo::setting {
namespace {

using tables::BootButtonMap;
using testing::expectOnScreen;
using testing::expectReadable;
using testing::expectTableReadable;
using testing::grabShown;
using testing::saveScreenshot;
using testing::settle;

// A top-level window of another program, made with Xlib as any program's.
class ProgramWindow {
 public:
  explicit ProgramWindow(std::string cls, int x = 700) : display_(XOpenDisplay(nullptr)), class_(std::move(cls)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, 500, 200, 120, 0, 0, 0xdde4ee);
    std::string instance = class_;
    XClassHint hint{instance.data(), class_.data()};
    XSetClassHint(display_, window_, &hint);
    long pid = getpid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~ProgramWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_;
  std::string class_;
  Window window_ = 0;
};

// Text as an input method commits it into the focused field.
void commitText(QWidget* field, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QCoreApplication::sendEvent(field, &event);
}

class ListEditorsXvfbTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    // The program's palette, as it sets it at launch.
    Theme::applyPalette(false);
  }

  static QPixmap grab(QWidget* widget) { return grabShown(widget); }
  static QPixmap grabArea(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  }
  static void showAt(QWidget* widget, int x, int y) {
    widget->move(x, y);
    widget->show();
    widget->activateWindow();
    ASSERT_TRUE(zanvo::testing::waitForExposed(widget));
    settle();
  }

  testing::ScratchApplications apps;
};

TEST_F(ListEditorsXvfbTest, TheEditStillOpenAtDoneIsStored) {
  BootButtonsController pane(context, nullptr);
  showAt(&pane, 40, 40);
  const auto& keys = BootButtonMap::rowKeys();
  const int row = static_cast<int>(std::find(keys.begin(), keys.end(), "c⇣") - keys.begin());
  BootButtonPrefixController* sheet = pane.prefixConfigButtonClicked(row);
  ASSERT_NE(sheet, nullptr);
  settle();
  sheet->addPrefix();
  settle();
  QTableView* table = sheet->tableView();
  QWidget* field = table->indexWidget(table->currentIndex());
  ASSERT_NE(field, nullptr);
  commitText(field, QStringLiteral("在"));
  QTest::keyClick(field, Qt::Key_Tab);  // stores the prefix, edits the line
  settle();
  field = table->indexWidget(table->currentIndex());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(table->currentIndex().column(), BootButtonPrefixController::valueColumn);
  commitText(field, QStringLiteral("再见"));
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);  // while the line is still being edited
  settle();

  std::optional<BootButtonMap> stored =
      BootButtonMap::read((documentFolder() / "BootButtons/BootButtons.plist").string());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->entries().at("prefix-c⇣"), PlistValue(PlistDict{{"在", "再见"}}));
  EXPECT_EQ(stored->entries().size(), 106u);
}

TEST_F(ListEditorsXvfbTest, ARunningWindowIsChosenByItsClass) {
  apps.add("zanvo-silent.desktop", "Type=Application\nName=Zanvo Silent\nName[zh_CN]=赞沃静默测试\n");
  ProgramWindow silent("zanvo-silent");
  ProgramWindow plain("zanvo-plain", 920);
  ASSERT_TRUE(silent.ok() && plain.ok());
  desk::X11RunningApplications running;
  SilenceManager pane(context, running, nullptr);
  showAt(&pane, 40, 40);

  QMenu* menu = pane.buildAddMenu();
  QStringList titles;
  QAction* chosen = nullptr;
  for (QAction* item : menu->actions()[1]->menu()->actions()) {
    titles << item->text();
    if (item->text() == "赞沃静默测试") chosen = item;
  }
  EXPECT_TRUE(titles.contains("zanvo-plain")) << "no desktop entry: named by its class";
  ASSERT_NE(chosen, nullptr) << titles.join(", ").toStdString();
  chosen->trigger();
  EXPECT_EQ(config.silenceDict(), (StringMap{{"zanvo-silent", "赞沃静默测试"}}));
  EXPECT_EQ(getPlistTool()->readPlistDict(dataFile("silence.plist").string()),
            (PlistDict{{"zanvo-silent", "赞沃静默测试"}}));
  delete menu;
}

TEST_F(ListEditorsXvfbTest, Screenshots) {
  config.setPuncMapDict(BaseConfigManager::defaultPunctuationMapping());
  {
    PuncMapEditor editor(context, nullptr);
    showAt(&editor, 40, 40);
    const QPixmap picture = grab(&editor);
    saveScreenshot(picture, "punc-map-editor");
    // "标点样式" and three buttons of words.
    EXPECT_GE(expectReadable(picture.toImage(), &editor, &editor, "punc-map-editor"), 4);
    expectTableReadable(picture.toImage(), &editor, editor.tableView(), "punc-map-editor");
    expectOnScreen(&editor, "punc-map-editor");
  }
  {
    BootButtonsController pane(context, nullptr);
    showAt(&pane, 40, 40);
    const QPixmap buttons = grab(&pane);
    saveScreenshot(buttons, "boot-buttons");
    // "使用的引导键配置", "恢复默认", "说明", "完成".
    EXPECT_GE(expectReadable(buttons.toImage(), &pane, &pane, "boot-buttons"), 4);
    EXPECT_GE(expectTableReadable(buttons.toImage(), &pane, pane.tableView(), "boot-buttons"), 10);
    BootButtonPrefixController sheet("prefix-j", {{"我", "#光标左移"}, {"你好", "“”#光标左移"}, {"的", "地"}}, &pane, nullptr);
    showAt(&sheet, 100, 120);
    const QPixmap prefixes = grab(&sheet);
    saveScreenshot(prefixes, "boot-button-prefixes");
    EXPECT_GE(expectTableReadable(prefixes.toImage(), &sheet, sheet.tableView(), "boot-button-prefixes"), 3)
        << "three prefixes with their lines";
  }
  {
    apps.add("org.gnome.gedit.desktop", "Type=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\nStartupWMClass=Gedit\n");
    ProgramWindow gedit("Gedit");
    ProgramWindow terminal("XTerm", 920);
    config.setSilenceDict({{"com.apple.dt.Xcode", "Xcode"}, {"zanvo-silent", "赞沃静默测试"}, {"org.gnome.Terminal", "终端"}});
    desk::X11RunningApplications running;
    SilenceManager pane(context, running, nullptr);
    showAt(&pane, 40, 40);
    QMenu* menu = pane.buildAddMenu();
    const QPoint at = pane.addButton()->mapToGlobal(QPoint(0, pane.addButton()->height()));
    menu->popup(at);
    ASSERT_TRUE(zanvo::testing::waitForExposed(menu));
    settle();
    QMenu* sub = menu->actions()[1]->menu();
    menu->setActiveAction(menu->actions()[1]);
    sub->popup(menu->geometry().topRight() + QPoint(0, menu->actionGeometry(menu->actions()[1]).top()));
    ASSERT_TRUE(zanvo::testing::waitForExposed(sub));
    settle();
    ASSERT_TRUE(sub->isVisible());
    const QRect area = pane.frameGeometry().united(menu->geometry()).united(sub->geometry()).adjusted(-4, -4, 4, 4);
    const QPixmap picture = grabArea(area);
    saveScreenshot(picture, "silent-applications");
    // The submenu opens to the right of its menu, both on the screen, every
    // item's text readable where the menu puts it.
    const QImage image = picture.toImage();
    EXPECT_GE(sub->geometry().left(), menu->geometry().right() - 4);
    expectOnScreen(menu, "the add menu");
    expectOnScreen(sub, "the running programs");
    int items = 0;
    for (QMenu* shown : {menu, sub}) {
      for (QAction* action : shown->actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        const QRect at = shown->actionGeometry(action).translated(shown->geometry().topLeft() - area.topLeft());
        const double ratio = pixels::textContrast(image, at);
        // The active item too: white on the program's accent.
        EXPECT_GE(ratio, testing::kReadable) << action->text().toStdString();
        ++items;
      }
    }
    EXPECT_GE(items, 4);
    sub->close();
    menu->close();
  }
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
