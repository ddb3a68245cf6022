// Our windows as the X server shows them the moment they map, while keys
// typed at full speed (xdotool --delay 0) still wait in the input method:
// on an X desktop with openbox and no compositor, a private IBus daemon, a
// Qt QLineEdit. At each map of one of our windows the input method is
// stopped (SIGSTOP) so that it cannot paint any more, the screen is read, and
// it goes on. The candidate window must already show its candidates, and its
// rounded corners no dark specks on a light desktop; the mode hint of a Shift
// tap its picture. The pictures go to <build>/screenshots/candidate-map-*.png
// and hint-map-*.png.
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QSocketNotifier>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/test_app.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "platform/desk/contrast.h"
#include "platform/desk/testing/pixels.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/private_ibus_daemon.h"

// Last: Xlib's macros (Bool, Status) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;
using App = zanvo::testing::TestApp;

// A light grey desktop: black specks and an unpainted window both stand out.
constexpr unsigned long kDesktop = 0xb4b4b4;

// What the screen showed where our window mapped.
struct MapShot {
  QRect frame;
  QImage image;
};

// Watches the root window for our candidate window's maps on a connection
// of its own, read from the Qt event loop. At each map it stops the window's
// program, reads the screen there and lets the program go on.
class MapWatcher {
 public:
  MapWatcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    const unsigned long root = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root, kDesktop);
    XClearWindow(display_, root);
    // The window manager of an earlier test on this server left its mark on
    // the root window when it was killed: without it, managed() waits for
    // this test's own.
    XDeleteProperty(display_, root, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    // Property changes wake the wait in managed().
    XSelectInput(display_, root, SubstructureNotifyMask | PropertyChangeMask);
    XSync(display_, False);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
  }
  ~MapWatcher() {
    notifier_.reset();
    if (display_) XCloseDisplay(display_);
  }
  bool isOpen() const { return display_ != nullptr; }
  const std::vector<MapShot>& shots() const { return shots_; }
  int unmaps() const { return unmaps_; }
  // A window manager has taken the screen: openbox names its check window
  // (_NET_SUPPORTING_WM_CHECK) once it has the root's map requests.
  bool managed() {
    read();
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
  }

 private:
  bool ours(Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return false;
    const bool found = (hint.res_class && std::string(hint.res_class) == "ZanvoMac3");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return found;
  }
  pid_t pidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        count == 1 && format == 32) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }
  void read() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == UnmapNotify && ours(event.xunmap.window)) ++unmaps_;
      if (event.type != MapNotify || !ours(event.xmap.window)) continue;
      const Window window = event.xmap.window;
      const pid_t pid = pidOf(window);
      if (pid > 0) kill(pid, SIGSTOP);
      XWindowAttributes a;
      Window child = 0;
      int x = 0, y = 0;
      if (XGetWindowAttributes(display_, window, &a) &&
          XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
        // The window and a margin of desktop around it.
        const QRect frame(x, y, a.width, a.height);
        const QRect screen(0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                           DisplayHeight(display_, DefaultScreen(display_)));
        const QRect area = frame.adjusted(-6, -6, 6, 6).intersected(screen);
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(),
                                  static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                                  AllPlanes, ZPixmap);
        if (image) {
          QImage copy(area.size(), QImage::Format_RGB32);
          for (int j = 0; j < area.height(); ++j) {
            for (int i = 0; i < area.width(); ++i) copy.setPixel(i, j, 0xff000000u | XGetPixel(image, i, j));
          }
          XDestroyImage(image);
          shots_.push_back({frame.translated(-area.topLeft()), copy});
        }
      }
      if (pid > 0) kill(pid, SIGCONT);
    }
  }

  Display* display_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<MapShot> shots_;
  int unmaps_ = 0;
};

// Black pixels in the 4 x 4 corners of the window, where its shape rounds
// them off: the desktop, the rim, the background or the highlight belong
// there, none of them near black.
int cornerSpecks(const MapShot& shot) {
  const QRect f = shot.frame;
  int specks = 0;
  for (const QPoint corner : {f.topLeft(), f.topRight() - QPoint(3, 0), f.bottomLeft() - QPoint(0, 3),
                              f.bottomRight() - QPoint(3, 3)}) {
    for (int y = corner.y(); y < corner.y() + 4; ++y) {
      for (int x = corner.x(); x < corner.x() + 4; ++x) {
        if (shot.image.pixelColor(x, y).lightness() < 60) ++specks;
      }
    }
  }
  return specks;
}

class WindowMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    ASSERT_TRUE(watcher_.isOpen());
    // openbox keeps its log in the cache folder: one of the test's own.
    QProcessEnvironment openboxEnv = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      openboxEnv.insert(name, QString::fromStdString(openboxHome_.file(name)));
    }
    openbox_.setProcessEnvironment(openboxEnv);
    zanvo::testing::endWithTest(openbox_);
    openbox_.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(openbox_.waitForStarted()) << "openbox is not installed (scripts/setup)";
    ASSERT_TRUE(runLoopUntil([&] { return watcher_.managed(); })) << "openbox did not take the screen";

    std::string error;
    ASSERT_TRUE(daemon_.start(&error)) << error;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_IM_MODULE", "ibus");
    env.insert("QT_QPA_PLATFORM", "xcb");
    entry_ = std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, env);
    ASSERT_TRUE(entry_->says("ready")) << entry_->output() << entry_->errors();
    ASSERT_NO_FATAL_FAILURE(zanvo::testing::selectOurEngine(daemon_));
  }
  void TearDown() override {
    // The field before the daemon, which starts the input method.
    entry_.reset();
  }

  zanvo::testing::ScopedEnv resources_{"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"};
  MapWatcher watcher_;
  zanvo::testing::ScratchDir openboxHome_;
  QProcess openbox_;
  PrivateIBusDaemon daemon_{{std::string(ZANVO_BUILD_DIR) + "/ibus/component"}};
  std::unique_ptr<App> entry_;
};

TEST_F(WindowMapTest, TheCandidateWindowShowsPaintedTheMomentItMaps) {
  MapWatcher& watcher = watcher_;
  App& entry = *entry_;
  PrivateIBusDaemon& daemon = daemon_;
  // The accent under white text, darkened where pale (as the program does).
  const QColor accent =
      desk::fillBehind(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight), Qt::white);
  const fs::path folder = fs::path(ZANVO_BUILD_DIR) / "screenshots";
  fs::create_directories(folder);
  constexpr int kWords = 4;
  for (int word = 0; word < kWords; ++word) {
    const size_t from = entry.mark();
    const size_t maps = watcher.shots().size();
    // Each word is one composition: the window maps at its first key while
    // the others still wait.
    QProcess::execute("xdotool", {"type", "--delay", "0", "nihao"});
    ASSERT_TRUE(entry.says("preedit nihao", from)) << entry.output() << daemon.output();
    ASSERT_TRUE(runLoopUntil([&] { return watcher.shots().size() > maps; })) << "the candidate window did not map";
    const int unmaps = watcher.unmaps();
    QProcess::execute("xdotool", {"key", "space"});
    ASSERT_TRUE(runLoopUntil([&] { return watcher.unmaps() > unmaps; })) << "the candidate window stayed";
  }

  ASSERT_EQ(watcher.shots().size(), static_cast<size_t>(kWords));
  for (size_t i = 0; i < watcher.shots().size(); ++i) {
    const MapShot& shot = watcher.shots()[i];
    const std::string name = "candidate-map-" + std::to_string(i + 1);
    shot.image.save(QString::fromStdString((folder / (name + ".png")).string()));
    int highlight = 0;
    for (int y = shot.frame.top(); y <= shot.frame.bottom(); ++y) {
      for (int x = shot.frame.left(); x <= shot.frame.right(); ++x) {
        if (pixels::near(shot.image.pixelColor(x, y), accent, 10)) ++highlight;
      }
    }
    EXPECT_GE(highlight, 100) << name << ": no highlighted candidate when the window mapped (unpainted)";
    EXPECT_GT(pixels::inkCount(shot.image, shot.frame, pixels::dominant(shot.image, shot.frame)), 200)
        << name << ": no candidates drawn when the window mapped";
    EXPECT_EQ(cornerSpecks(shot), 0) << name << ": dark specks in the rounded corners";
  }
}

// Each Shift tap flips the mode and flashes the hint: the window maps anew
// at every tap, its picture there from the first moment (before the mend
// most maps showed the desktop or black for a frame).
TEST_F(WindowMapTest, TheModeHintShowsPaintedTheMomentItMaps) {
  const fs::path folder = fs::path(ZANVO_BUILD_DIR) / "screenshots";
  fs::create_directories(folder);
  constexpr int kTaps = 8;
  for (int tap = 0; tap < kTaps; ++tap) {
    const size_t maps = watcher_.shots().size();
    QProcess::execute("xdotool", {"key", "--delay", "0", "Shift_L"});
    ASSERT_TRUE(runLoopUntil([&] { return watcher_.shots().size() > maps; }))
        << "the mode hint did not map at tap " << tap + 1 << "\n" << daemon_.output();
  }
  ASSERT_EQ(watcher_.shots().size(), static_cast<size_t>(kTaps));
  for (size_t i = 0; i < watcher_.shots().size(); ++i) {
    const MapShot& shot = watcher_.shots()[i];
    const std::string name = "hint-map-" + std::to_string(i + 1);
    shot.image.save(QString::fromStdString((folder / (name + ".png")).string()));
    ASSERT_EQ(shot.frame.size(), QSize(22, 22)) << name;
    // The picture's square fills the window but for its rounded corners,
    // with the mode's character in its middle. Unpainted, the window shows
    // what lies under it: the desktop, or the line edit's white field.
    const QRect inside = shot.frame.adjusted(3, 3, -3, -3);
    const QColor square = pixels::dominant(shot.image, inside);
    EXPECT_FALSE(pixels::near(square, QColor::fromRgb(static_cast<QRgb>(kDesktop)), 12))
        << name << ": the desktop where the hint mapped (unpainted)";
    EXPECT_GT(square.lightness(), 60) << name << ": " << pixels::describe(square).toStdString()
                                      << " where the hint mapped (unpainted)";
    // A character: dark strokes in both directions, not an edge, a caret
    // or the desktop of what lies under the window.
    QRect glyph;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (shot.image.pixelColor(x, y).lightness() < 110) glyph |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_TRUE(glyph.width() >= 6 && glyph.height() >= 6)
        << name << ": no character on the hint (unpainted); ink " << glyph.width() << " x " << glyph.height();
  }
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
