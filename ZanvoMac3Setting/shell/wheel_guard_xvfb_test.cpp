// The mouse wheel over the settings window, on a real X server (CTest runs
// this program under scripts/with-xvfb): wheel clicks sent by xdotool over
// every value control of every pane, the window half a small screen wide.
// The wheel scrolls the pane and changes nothing; a control the user has
// given the focus takes the wheel.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QWindow>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/theme.h"
#include "ZanvoMac3Setting/shell/wheel_guard.h"
#include "ZanvoMac3Setting/testing/screenshots.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "config/settings_command_receiver.h"
#include "platform/testing/event_loop.h"
#include "platform/testing/window_wait.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;
using testing::settle;

// Counts the wheel events the X server hands to the program's windows.
class WheelCounter : public QObject {
 public:
  WheelCounter() { qApp->installEventFilter(this); }
  ~WheelCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && qobject_cast<QWindow*>(watched)) ++count;
    return false;
  }
};

void xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  ASSERT_TRUE(process.waitForFinished(30000)) << "xdotool " << arguments.join(' ').toStdString();
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A control whose value the wheel changes in Qt, known here apart from the
// guard's own list so that a control it leaves out is tried all the same.
bool wheelChangesValueOf(const QWidget* w) {
  if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (qobject_cast<const QTabBar*>(w)) return true;
  return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

// The value a control shows.
int valueOf(QWidget* widget) {
  if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) return slider->value();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentIndex();
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) return tabs->currentIndex();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->text().toInt() * 1000 + spin->text().size();
  return 0;
}

class Answering : public SettingsCommandHandler {
 public:
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  bool accessTrusted() override { return true; }
};

class WheelTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  WheelTest() {
    Theme::applyPalette(false);
    registerBuiltInSheets(editors);
    config.saveConfig();
    app.launch({});
    window()->move(0, 0);
    // Half of a 1024-pixel screen.
    window()->resize(512, 600);
    EXPECT_TRUE(zanvo::testing::waitForExposed(window()));
    queue.advance(milliseconds(1000));
    settle();
  }
  SettingWindow* window() { return app.window(); }
  void showPage(int page) {
    window()->selectPage(page);
    queue.advance(milliseconds(1000));
    settle();
  }
  QScrollBar* paneScrollBar() { return window()->content()->scrollArea()->verticalScrollBar(); }

  // Turns the wheel `clicks` times (down when positive) with the pointer
  // over `widget`'s middle; waits until the program has them all.
  void turnWheelOver(QWidget* widget, int clicks) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    const int expected = wheels.count + std::abs(clicks);
    xdotool({"click", "--repeat", QString::number(std::abs(clicks)), "--delay", "0", clicks > 0 ? "5" : "4"});
    ASSERT_TRUE(zanvo::testing::runLoopUntil([&] { return wheels.count >= expected; }))
        << wheels.count << " of " << expected << " wheel events came";
    settle();
  }

  // The value controls of the pane shown that the window shows now.
  std::vector<QWidget*> shownControls() {
    std::vector<QWidget*> out;
    QWidget* viewport = window()->content()->scrollArea()->viewport();
    const QRect seen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    for (QWidget* w : window()->content()->findChildren<QWidget*>()) {
      if (!wheelChangesValueOf(w) || !w->isVisible()) continue;
      if (seen.contains(w->mapToGlobal(w->rect().center()))) out.push_back(w);
    }
    return out;
  }

  std::string savedConfig() const { return zanvo::testing::readFile(dataFile("config.plist")); }

  Answering handler;
  SettingsCommandReceiver receiver{bus, handler};
  SettingApp app{context, bus, defaultPages(), [] {}};
  WheelCounter wheels;
};

// The wheel over every slider, spin box, drop-down list and tab bar of
// every pane scrolls the pane and changes no setting.
TEST_F(WheelTest, OverEveryPaneTheWheelScrollsAndChangesNothing) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
  // Each pane once as it opens (a pane may save what it sets up).
  for (int page = 0; page < 8; ++page) showPage(page);
  const std::string before = savedConfig();
  bus.clearPosted();
  int controlsTried = 0;
  int tabBarsTried = 0;
  int panesScrolled = 0;
  for (int page = 0; page < 8; ++page) {
    SCOPED_TRACE(page);
    showPage(page);
    const std::vector<QWidget*> controls = shownControls();
    std::vector<int> values;
    for (QWidget* w : controls) values.push_back(valueOf(w));
    bool scrolled = false;
    for (size_t i = 0; i < controls.size(); ++i) {
      QWidget* w = controls[i];
      const std::vector<QWidget*> now = shownControls();
      const std::string name = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
      if (std::find(now.begin(), now.end(), w) == now.end()) {
        std::printf("page %d: %s scrolled out of sight, not tried\n", page, name.c_str());
        continue;
      }
      // Down, then up (a control at one end of its range moves only one
      // way), looked at after each turn: a value turned down and back up
      // again would pass a look at the end.
      for (const int clicks : {4, -4}) {
        const int top = paneScrollBar()->value();
        turnWheelOver(w, clicks);
        if (clicks > 0 && paneScrollBar()->maximum() > top) {
          EXPECT_GT(paneScrollBar()->value(), top) << "the wheel over " << name << " did not scroll the pane";
        }
        scrolled = scrolled || paneScrollBar()->value() != top;
        const char* way = clicks > 0 ? " down" : " up";
        EXPECT_EQ(valueOf(w), values[i]) << "the wheel" << way << " changed " << name;
        EXPECT_FALSE(w->hasFocus()) << "the wheel" << way << " gave " << name << " the focus";
        EXPECT_TRUE(savedConfig() == before) << "the wheel" << way << " over " << name << " changed config.plist";
      }
      ++controlsTried;
      tabBarsTried += qobject_cast<QTabBar*>(w) ? 1 : 0;
    }
    panesScrolled += scrolled ? 1 : 0;
    for (size_t i = 0; i < controls.size(); ++i) {
      EXPECT_EQ(valueOf(controls[i]), values[i]) << controls[i]->metaObject()->className() << " "
                                                 << controls[i]->objectName().toStdString() << " changed";
      EXPECT_FALSE(controls[i]->hasFocus()) << "the wheel gave " << controls[i]->metaObject()->className()
                                            << " the focus";
    }
  }
  EXPECT_GE(controlsTried, 5) << "the panes hold sliders, spin boxes and lists";
  EXPECT_GE(tabBarsTried, 1) << "the exchange page's tab bar";
  EXPECT_GE(panesScrolled, 1) << "at 512 pixels some pane is higher than the window";
  EXPECT_EQ(savedConfig(), before) << "the wheel changed config.plist";
  EXPECT_EQ(count("configNeedsReload"), 0u);
}

// Once the user has given a control the focus, the wheel changes it.
TEST_F(WheelTest, AFocusedControlTakesTheWheel) {
  window()->activateWindow();
  ASSERT_TRUE(zanvo::testing::waitForActive(window()));
  int tried = 0;
  for (int page = 0; page < 8 && tried == 0; ++page) {
    showPage(page);
    for (QWidget* w : window()->content()->findChildren<QWidget*>()) {
      auto* slider = qobject_cast<QAbstractSlider*>(w);
      if (!WheelGuard::changesByWheel(w) || !slider || !slider->isVisible() || !slider->isEnabled() ||
          slider->maximum() - slider->minimum() < 8) {
        continue;
      }
      window()->content()->scrollArea()->ensureWidgetVisible(slider);
      settle();
      slider->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(slider->hasFocus());
      const int value = slider->value();
      turnWheelOver(slider, value > slider->minimum() + 2 ? 2 : -2);
      EXPECT_NE(slider->value(), value) << "the focused slider ignored the wheel";
      ++tried;
      break;
    }
  }
  EXPECT_EQ(tried, 1) << "no slider found";
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
