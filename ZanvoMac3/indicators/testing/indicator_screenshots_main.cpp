// Screenshots of the indicators on a real X server (CTest runs it under
// scripts/with-xvfb) into the folder given:
//   hint-light.png, hint-dark.png   the mode hint under a text field's caret
//   hint-pictures.png               the 11 pictures, light over dark, at 4x
//   touchbar-strip.png              the touch bar's strip of smart hints
//   access-window.png               the permission window, not yet allowed
//   about-window.png                the about window of a plain build
//   status-item-tray.png            the status item in a tray (trayer)
// Each picture is checked so that a wrong one fails: the hint below the
// caret, inside the picture, with its text and nothing drawn outside it and
// the field, the dark hint darker than the light one; each of the pictures
// drawn, the dark row darker; the strip's highlighted item in its own
// colour and every item's text readable; the windows' texts readable. The
// last one fails unless the icon shows in the tray.
//
//   indicator_screenshots <folder>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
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
#include "platform/desk/contrast.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/desk/testing/pixels.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/qt_main_queue.h"
#include "platform/testing/event_loop.h"
#include "platform/testing/window_wait.h"

namespace zanvo::indicators {
namespace {

using zanvo::testing::runLoopUntil;
using candidates::testing::TestConfig;

QImage grab(const QRect& area) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// How many pixels of `drawn` (what a window paints, inset by `inset` on each
// side: rounded corners are its shape's, not its drawing's) differ on the
// screen's `image`, where the window lies at `at`.
int unlike(const QImage& image, const QPoint& at, const QImage& drawn, int inset) {
  int differ = 0;
  for (int y = inset; y < drawn.height() - inset; ++y) {
    for (int x = inset; x < drawn.width() - inset; ++x) {
      const QPoint p = at + QPoint(x, y);
      if (!image.rect().contains(p) || !pixels::near(image.pixelColor(p), drawn.pixelColor(x, y), 8)) ++differ;
    }
  }
  return differ;
}

// A grab of `area` once the X server shows what `window` painted: repaint()
// only queues the drawing, and a grab taken sooner reads an unpainted window
// on a busy machine. The last grab after 20 seconds, for the checks to fail.
QImage grabPainted(QWidget& window, const QRect& area, int inset = 0) {
  window.repaint();
  const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage image;
  runLoopUntil(
      [&] {
        image = grab(area);
        return unlike(image, window.geometry().topLeft() - area.topLeft(), drawn, inset) == 0;
      },
      20000);
  return image;
}

QImage grabWidget(QWidget& widget, int margin = 0) {
  if (!zanvo::testing::waitForExposed(&widget)) return {};
  widget.raise();
  return grabPainted(widget, widget.frameGeometry().adjusted(-margin, -margin, margin, margin));
}

// The failures of the checks, one line each.
QStringList gFailures;

bool check(bool ok, const QString& what) {
  if (!ok) gFailures << what;
  return ok;
}

// Every shown label of `window` with text readable in `image`, a grab of
// the window's frame; at least `least` of them.
void checkLabels(const QImage& image, QWidget& window, const QString& name, int least) {
  int checked = 0;
  const QPoint origin = window.frameGeometry().topLeft();
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().trimmed().isEmpty()) continue;
    const QRect area(label->mapToGlobal(label->contentsRect().topLeft()) - origin, label->contentsRect().size());
    const double ratio = pixels::textContrast(image, area);
    check(ratio >= 4.5, QString("%1: \"%2\" has contrast %3").arg(name, label->text().left(20)).arg(ratio));
    ++checked;
  }
  check(checked >= least, QString("%1: %2 labels").arg(name).arg(checked));
}

bool save(const QImage& image, const QString& path) {
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "indicator_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The mean lightness of the light and the dark hint.
double gHintLightness[2] = {};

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
  if (!zanvo::testing::waitForExposed(&backdrop)) return false;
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
  if (!zanvo::testing::waitForExposed(window)) return false;
  backdrop.repaint();
  const QImage image = grabPainted(*window, backdrop.geometry(), 4);
  const QString name = dark ? "hint-dark" : "hint-light";
  // The hint below the caret, inside the backdrop, with its text; the
  // backdrop's colour elsewhere below the field.
  const QRect hintRect = window->frameGeometry().translated(-backdrop.geometry().topLeft());
  const QRect caretRect = local.translated(field.geometry().topLeft());
  check(image.rect().contains(hintRect), name + ": the hint leaves the picture");
  check(hintRect.top() >= caretRect.bottom() - 2 && hintRect.top() <= caretRect.bottom() + 40,
        name + ": the hint is not below the caret");
  check(std::abs(hintRect.left() - caretRect.left()) <= 40, name + ": the hint is not at the caret");
  check(pixels::inkCount(image, hintRect, pixels::dominant(image, hintRect)) > 15, name + ": the hint shows nothing");
  const QColor desktop = image.pixelColor(2, image.height() - 3);
  const QRect below(0, field.geometry().bottom() + 3, image.width(), image.height() - field.geometry().bottom() - 3);
  int outside = 0;
  for (int y = below.top(); y <= below.bottom(); ++y) {
    for (int x = below.left(); x <= below.right(); ++x) {
      if (!hintRect.adjusted(-2, -2, 2, 2).contains(x, y) && !pixels::near(image.pixelColor(x, y), desktop, 6)) ++outside;
    }
  }
  check(outside == 0, QString("%1: %2 pixels drawn outside the hint").arg(name).arg(outside));
  // Its rounded corners without black specks: no X server without a
  // compositor shows a partly transparent pixel as it is meant. The corners
  // on the desktop (the upper ones may lie on the field).
  const int floor = std::min(desktop.lightness(), hintBackground(dark).lightness()) - 12;
  int specks = 0;
  for (const QPoint corner : {hintRect.topLeft(), hintRect.topRight() - QPoint(3, 0),
                              hintRect.bottomLeft() - QPoint(0, 3), hintRect.bottomRight() - QPoint(3, 3)}) {
    if (corner.y() <= field.geometry().bottom() + 1) continue;
    for (int y = corner.y(); y < corner.y() + 4; ++y) {
      for (int x = corner.x(); x < corner.x() + 4; ++x) {
        if (image.pixelColor(x, y).lightness() < floor) ++specks;
      }
    }
  }
  check(specks == 0, QString("%1: %2 dark specks in the corners").arg(name).arg(specks));
  (dark ? gHintLightness[1] : gHintLightness[0]) = pixels::meanLightness(image, hintRect);
  return save(image, folder + "/" + name + ".png");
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
  // Each picture drawn, in both looks; the dark row darker than the light.
  const QColor grey(128, 128, 128);
  for (int dark = 0; dark < 2; ++dark) {
    for (size_t i = 0; i < table.size(); ++i) {
      const QRect cell(kGap + static_cast<int>(i) * (kCell + kGap), kGap + dark * (kCell + kGap), kCell, kCell);
      check(pixels::inkCount(sheet, cell, grey, 20) > 200, QString("hint-pictures: picture %1 is empty").arg(i));
    }
  }
  const int rowWidth = static_cast<int>(table.size()) * (kCell + kGap);
  const double light = pixels::meanLightness(sheet, QRect(kGap, kGap, rowWidth, kCell));
  const double darkRow = pixels::meanLightness(sheet, QRect(kGap, 2 * kGap + kCell, rowWidth, kCell));
  check(darkRow + 30 < light, QString("hint-pictures: the dark row (%1) is not darker (%2)").arg(darkRow).arg(light));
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
  const QImage image = grabWidget(window);
  // The items along the middle line; the highlighted one in its own colour.
  std::vector<QRect> items;
  const int middle = window.height() / 2;
  for (int x = 0; x < window.width(); ++x) {
    const int item = window.itemAt(QPointF(x + 0.5, middle));
    if (item < 0) continue;
    if (item >= static_cast<int>(items.size())) items.resize(item + 1);
    items[item] |= QRect(x, 4, 1, window.height() - 8);
  }
  if (check(items.size() >= 3, QString("touchbar-strip: %1 items").arg(items.size()))) {
    std::vector<QColor> fills;
    for (const QRect& item : items) {
      fills.push_back(pixels::dominant(image, item));
      check(pixels::textContrast(image, item) >= desk::kReadableContrast,
            QString("touchbar-strip: an item's text has contrast %1").arg(pixels::textContrast(image, item)));
    }
    check(!pixels::near(fills[1], fills[0], 6) && !pixels::near(fills[1], fills[2], 6),
          "touchbar-strip: the highlighted item looks like the others");
  }
  return save(image, folder + "/touchbar-strip.png");
}

bool access(const QString& folder) {
  TestConfig config;
  QtMainQueue queue;
  desk::FakeWorkspace workspace;
  AccessWindowServices services{&config, [] { return false; }, &workspace, &queue, QUrl()};
  AccessWindow window(services);
  window.move(100, 100);
  window.show();
  const QImage image = grabWidget(window);
  checkLabels(image, window, "access-window", 1);
  return save(image, folder + "/access-window.png");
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
  const QImage image = grabWidget(window);
  checkLabels(image, window, "about-window", 2);
  const bool saved = save(image, folder + "/about-window.png");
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
  if (!trayer.waitForStarted(zanvo::testing::kWaitLimitMs)) {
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
  check(gHintLightness[1] + 40 < gHintLightness[0],
        QString("hint-dark (%1) is not darker than hint-light (%2)").arg(gHintLightness[1]).arg(gHintLightness[0]));
  for (const QString& failure : gFailures) std::fprintf(stderr, "indicator_screenshots: %s\n", qPrintable(failure));
  return ok && gFailures.isEmpty() ? 0 : 1;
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
