// Screenshots of the indicators on a real X server (CTest runs it under
// scripts/with-xvfb) into the folder given:
//   hint-light.png, hint-dark.png   the mode hint under a text field's caret
//   hint-pictures.png               the 11 pictures, light over dark, at 4x
//   touchbar-strip.png              the touch bar's strip of smart hints
//   access-window.png               the permission window, not yet allowed
//   about-window.png                the about window of a plain build
//   status-item-tray.png            the status item in a tray (trayer)
// The last one fails unless the icon shows in the tray.
//
//   indicator_screenshots <folder>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include "ZanvoMac3/candidates/testing/caret_client.h"
#include "ZanvoMac3/candidates/testing/test_config.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/indicators/about_window.h"
#include "ZanvoMac3/indicators/access_window.h"
#include "ZanvoMac3/indicators/hint_images.h"
#include "ZanvoMac3/indicators/hint_window.h"
#include "ZanvoMac3/indicators/mode_hint.h"
#include "ZanvoMac3/indicators/status_bar_controller.h"
#include "ZanvoMac3/indicators/touch_bar_candidates.h"
#include "ZanvoMac3/indicators/touch_bar_window.h"
#include "ZanvoMac3/indicators/tray_status_item.h"
#include "engine/utils/plist_tool.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/qt_main_queue.h"
#include "platform/testing/event_loop.h"

namespace zanvo::indicators {
namespace {

using zanvo::testing::runLoopUntil;
using candidates::testing::TestConfig;

QImage grab(const QRect& area) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QImage grabWidget(QWidget& widget, int margin = 0) {
  if (!QTest::qWaitForWindowExposed(&widget)) return {};
  widget.raise();
  widget.repaint();
  QTest::qWait(50);
  return grab(widget.frameGeometry().adjusted(-margin, -margin, margin, margin));
}

bool save(const QImage& image, const QString& path) {
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "indicator_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool hint(const QString& folder, bool dark) {
  QWidget backdrop(nullptr, Qt::FramelessWindowHint);
  backdrop.setStyleSheet(dark ? "background: #2b2d31;" : "background: #e9ebee;");
  backdrop.setGeometry(0, 0, 320, 110);
  QLineEdit field(&backdrop);
  field.setGeometry(20, 20, 280, 34);
  field.setStyleSheet(dark ? "QLineEdit { background: #1e1f22; color: #e8e8e8; border: 1px solid #555; padding: 4px; }"
                           : "QLineEdit { background: white; color: #202020; border: 1px solid #b8b8b8; padding: 4px; }");
  QFont font = field.font();
  font.setPixelSize(16);
  field.setFont(font);
  field.setText(QStringLiteral("Hello 世界"));
  backdrop.show();
  if (!QTest::qWaitForWindowExposed(&backdrop)) return false;
  field.setCursorPosition(field.text().size());

  desk::QtScreens screens;
  TestConfig config;
  desk::FixedScreenReader reader;
  QtMainQueue queue;
  ModeHintContext context{&config, &screens, &reader, &queue, {}, [dark] { return dark; }};
  HintWindow* window = nullptr;
  ModeHint modeHint(context, [&] {
    auto w = std::make_unique<HintWindow>(screens);
    window = w.get();
    return w;
  });
  // The caret's line, y-up, as the field tells an input method.
  const QRect local = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QRect global(field.mapToGlobal(local.topLeft()), local.size());
  const desk::UpRect up = desk::flipFromQt(QRectF(global), screens.primaryHeight());
  candidates::testing::CaretClient caret(CaretRect{up.x, up.y, up.width, up.height});
  modeHint.showHint(dark ? "En" : "中", &caret);
  if (!runLoopUntil([&] { return window && window->alpha() >= 1.0; })) return false;
  if (!QTest::qWaitForWindowExposed(window)) return false;
  window->repaint();
  backdrop.repaint();
  QTest::qWait(50);
  return save(grab(backdrop.geometry()), folder + (dark ? "/hint-dark.png" : "/hint-light.png"));
}

bool pictures(const QString& folder) {
  constexpr int kCell = 22 * 4;
  constexpr int kGap = 8;
  const auto& table = hintPictures();
  QImage sheet(static_cast<int>(table.size()) * (kCell + kGap) + kGap, 2 * (kCell + kGap) + kGap,
               QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(128, 128, 128));
  QPainter painter(&sheet);
  for (size_t i = 0; i < table.size(); ++i) {
    for (int dark = 0; dark < 2; ++dark) {
      const QImage image = drawHintImage(table[i].text, dark == 1, 22, 4.0);
      painter.drawImage(QRect(kGap + static_cast<int>(i) * (kCell + kGap), kGap + dark * (kCell + kGap), kCell, kCell),
                        image);
    }
  }
  painter.end();
  return save(sheet, folder + "/hint-pictures.png");
}

bool strip(const QString& folder) {
  TestConfig config;
  ControllerState state;
  candidates::QtTextMeasurer measurer;
  TouchBarCandidateServices services;
  services.config = &config;
  services.state = &state;
  services.measurer = &measurer;
  TouchBarCandidateController controller(services);
  controller.showSmartHints();  // no client: the default hints
  TouchBarWindow window(controller);
  window.move(100, 100);
  window.show();
  controller.didHighlightItemAtIndex(1);
  return save(grabWidget(window), folder + "/touchbar-strip.png");
}

bool access(const QString& folder) {
  TestConfig config;
  QtMainQueue queue;
  desk::FakeWorkspace workspace;
  AccessWindowServices services{&config, [] { return false; }, &workspace, &queue, QUrl()};
  AccessWindow window(services);
  window.move(100, 100);
  window.show();
  return save(grabWidget(window), folder + "/access-window.png");
}

bool about(const QString& folder) {
  const QString info = folder + "/about-Info.plist";
  getPlistTool()->writePlist(info.toStdString(),
                             PlistValue(PlistDict{{"CFBundleShortVersionString", PlistValue(std::string("3.0"))},
                                                  {"CFBundleVersion", PlistValue(std::string("1"))}}));
  AboutServices services;
  services.infoFile = info.toStdString();
  AboutController window(services);
  window.move(100, 100);
  window.show();
  const bool saved = save(grabWidget(window), folder + "/about-window.png");
  QFile::remove(info);
  return saved;
}

// Whether the picture holds the status item's badge.
bool showsBadge(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - 48) < 4 && std::abs(c.green() - 52) < 4 && std::abs(c.blue() - 58) < 4) return true;
    }
  }
  return false;
}

bool tray(const QString& folder) {
  QProcess trayer;
  trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "160",
                          "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
  if (!trayer.waitForStarted(10000)) {
    std::fprintf(stderr, "indicator_screenshots: trayer does not start (scripts/setup)\n");
    return false;
  }
  bool shown = false;
  if (runLoopUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
    TestConfig config;
    ControllerState state;
    NotificationCenter center;
    InputSourceMonitor sources(center);
    StatusBarController controller(config, state, sources, center, "ours",
                                   [](StatusBarController& c, const std::string& title) {
                                     return std::make_unique<TrayStatusItem>(c, title, nullptr, nullptr);
                                   });
    controller.showStatusItem();
    auto* item = static_cast<TrayStatusItem*>(controller.statusItem());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect area(screen.width() - 200, 0, 200, 40);
    QImage image;
    shown = runLoopUntil([&] {
      if (!item->icon() || item->icon()->geometry().isEmpty()) return false;
      image = grab(area);
      return showsBadge(image);
    });
    if (shown) shown = save(image, folder + "/status-item-tray.png");
  }
  if (!shown) std::fprintf(stderr, "indicator_screenshots: the status item does not show in the tray\n");
  trayer.terminate();
  trayer.waitForFinished(5000);
  return shown;
}

int run(const QString& folder) {
  QDir().mkpath(folder);
  bool ok = hint(folder, false);
  ok = hint(folder, true) && ok;
  ok = pictures(folder) && ok;
  ok = strip(folder) && ok;
  ok = access(folder) && ok;
  ok = about(folder) && ok;
  ok = tray(folder) && ok;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zanvo::indicators

int main(int argc, char** argv) {
  // The tray of the X server, never a status-notifier host of some session.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: indicator_screenshots <folder>\n");
    return 2;
  }
  return zanvo::indicators::run(QString::fromLocal8Bit(argv[1]));
}
