// The permission window on a real X server (scripts/with-xvfb): it shows on
// top without taking the keyboard from the window being typed in, Escape
// closes it once the user has gone to it, and a closed window is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include "ZanvoMac3/core/core_test_support.h"
#include "ZanvoMac3/indicators/access_window.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/testing/window_wait.h"

namespace zanvo::indicators {
namespace {

// The X server's input focus, as another client sees it.
QString xFocus() {
  QProcess p;
  p.start("xdotool", {"getwindowfocus"});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(AccessWindowX11Test, ItShowsWithoutTakingTheKeyboardAndEscapeClosesIt) {
  QLineEdit typing;
  typing.setWindowTitle("typing");
  typing.show();
  typing.activateWindow();
  ASSERT_TRUE(zanvo::testing::waitForActive(&typing));
  const QString typingWindow = QString::number(typing.winId());
  ASSERT_EQ(xFocus(), typingWindow);

  zanvo::testing::CoreHome home;
  std::shared_ptr<ConfigManager> config = home.makeConfig();
  ManualMainQueue queue;
  desk::FakeWorkspace workspace;
  AccessWindowServices s;
  s.config = config.get();
  s.trusted = [] { return false; };
  s.workspace = &workspace;
  s.queue = &queue;
  QPointer<AccessWindow> window = new AccessWindow(s);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->present();
  ASSERT_TRUE(zanvo::testing::waitForExposed(window.data()));
  EXPECT_EQ(xFocus(), typingWindow) << "the window took the keyboard";
  EXPECT_TRUE(typing.hasFocus());
  EXPECT_TRUE(window->polling());

  // The user goes to the window and presses Escape: it closes and is gone.
  window->activateWindow();
  ASSERT_TRUE(zanvo::testing::waitForActive(window.data()));
  QProcess::execute("xdotool", {"key", "Escape"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, zanvo::testing::kWaitLimitMs));
  EXPECT_FALSE(config->noNeedAccess());
}

}  // namespace
}  // namespace zanvo::indicators

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
