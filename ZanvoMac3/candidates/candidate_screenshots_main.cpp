// Screenshots of the candidate windows on a real X server (CTest runs it
// under scripts/with-xvfb): the vertical and the horizontal window at 16 and 32
// pixels, in the light and the dark skin, each under the caret of a text
// field, plus one picture of the four at 16 pixels side by side.
//
// Each picture is checked as well, so a wrong one fails: the window inside
// the screen and hanging below the caret, each cell's text where the layout
// puts the cell (and readable), the highlight's colour under the highlighted
// cell, nothing drawn outside the window and the text field, and the dark
// skin darker than the light one.
//
//   candidate_screenshots <folder>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_controller.h"
#include "ZanvoMac3/candidates/testing/caret_client.h"
#include "ZanvoMac3/candidates/testing/qt_environment.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/candidates/window_colors.h"
#include "platform/desk/contrast.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/desk/testing/pixels.h"
#include "platform/testing/window_wait.h"

namespace zanvo::candidates {
namespace {

// The candidates of "zhongguo" as the engine lists them.
class Candidates : public CandidateDelegate {
 public:
  std::optional<CodeTableList> candidates() override {
    CodeTableList list;
    for (const char* text : {"中国", "中过", "种过", "重过", "中", "种", "重", "众", "钟", "终", "忠", "肿"}) {
      list.push_back(makeCodeTable("zhongguo", text, 0, false, {FromType::MAIN}));
    }
    return list;
  }
  void candidateSelectionChanged(const QString&) override {}
  void commitCandidate() override {}
};


struct Shot {
  bool vertical;
  FontSize size;
  bool dark;
  QString name() const {
    return QString("candidates-%1-s%2-%3.png")
        .arg(vertical ? "v" : "h")
        .arg(fontSizeValue(size))
        .arg(dark ? "dark" : "light");
  }
};

// A text field with the typed pinyin, on a plain desktop.
struct Client {
  explicit Client(bool dark) {
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setStyleSheet(dark ? "background: #2b2d31;" : "background: #e9ebee;");
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    field.setParent(&backdrop);
    field.setGeometry(40, 40, 420, 34);
    field.setStyleSheet(dark ? "QLineEdit { background: #1e1f22; color: #e8e8e8; border: 1px solid #555; padding: 4px; }"
                             : "QLineEdit { background: white; color: #202020; border: 1px solid #b8b8b8; padding: 4px; }");
    QFont font = field.font();
    font.setPixelSize(16);
    field.setFont(font);
    field.setText(QStringLiteral("今天的新闻：zhongguo"));
    backdrop.show();
    exposed = zanvo::testing::waitForExposed(&backdrop);
    field.setFocus();
    field.setCursorPosition(field.text().size());
  }

  // The caret's line, y-up, as the field tells an input method.
  CaretRect caret(const desk::Screens& screens) const {
    QRect local = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QRect global(field.mapToGlobal(local.topLeft()), local.size());
    desk::UpRect up = desk::flipFromQt(QRectF(global), screens.primaryHeight());
    return {up.x, up.y, up.width, up.height};
  }

  bool exposed = false;
  QWidget backdrop;
  QLineEdit field;
};

// The failures of the checks, one line each.
QStringList gFailures;

void check(bool ok, const Shot& shot, const QString& what) {
  if (!ok) gFailures << shot.name() + ": " + what;
}

// The checks of one picture (taken from the screen's top left).
void checkPicture(const Shot& shot, const QImage& image, const Client& client, CandidateController& bar,
                  const desk::Screens& screens, double* lightness) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect window = desk::flipToQt(bar.frame(), screens.primaryHeight()).toRect();
  check(screen.contains(window), shot, "the window leaves the screen");
  check(bar.window()->geometry() == window, shot, "the window is not where the layout puts it");
  const QRect field = client.field.geometry();
  const QRect caret = client.field.inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(field.topLeft());
  check(window.top() >= caret.bottom() - 2 && window.top() <= caret.bottom() + 40, shot, "the window is not below the caret");
  check(std::abs(window.left() - caret.left()) <= 40, shot, "the window is not beside the caret");

  // Each cell's text where the layout puts the cell, readable.
  const int cells = static_cast<int>(bar.visibleCells().size());
  check(cells >= 4, shot, QString("%1 cells shown").arg(cells));
  for (CandidateCell* cell : bar.visibleCells()) {
    const QRect at = desk::flipInside(cell->upFrame(), bar.frame().height).toRect().translated(window.topLeft());
    const QColor behind = pixels::dominant(image, at);
    check(pixels::inkCount(image, at, behind) > 20, shot, QString("no text in cell %1").arg(cell->number()));
    // The highlighted one too: white on the accent, darkened where pale.
    check(pixels::textContrast(image, at) >= desk::kReadableContrast, shot,
          QString("cell %1 unreadable: contrast %2").arg(cell->number()).arg(pixels::textContrast(image, at)));
  }
  // The highlight's colour under the first cell, the window's background
  // under the others.
  const QRect highlight = desk::flipInside(bar.highlightFrame(), bar.frame().height).toRect().translated(window.topLeft());
  check(!bar.highlightHidden(), shot, "no highlight");
  check(pixels::near(pixels::dominant(image, highlight), bar.highlightColor(), 10), shot,
        "under the highlight lies " + pixels::describe(pixels::dominant(image, highlight)) + ", not " +
            pixels::describe(bar.highlightColor()));
  if (cells > 1) {
    const QRect second =
        desk::flipInside(bar.visibleCells()[1]->upFrame(), bar.frame().height).toRect().translated(window.topLeft());
    check(pixels::near(pixels::dominant(image, second), backgroundColor(shot.dark), 10), shot,
          "the second cell lies on " + pixels::describe(pixels::dominant(image, second)));
  }
  // Nothing outside the window and the field: the desktop's colour all round.
  const QColor desktop = image.pixelColor(2, 2);
  const QRect below(0, window.bottom() + 3, image.width(), image.height() - window.bottom() - 3);
  const QRect right(window.right() + 3, window.top() + 3, image.width() - window.right() - 3, window.height() - 3);
  const QRect between(0, field.bottom() + 3, image.width(), window.top() - field.bottom() - 6);
  for (const QRect& empty : {below, right, between}) {
    if (empty.width() <= 0 || empty.height() <= 0) continue;
    const QRect ink = pixels::inkBounds(image, empty, desktop, 6);
    check(ink.isEmpty(), shot,
          QString("drawn outside the window at (%1, %2) %3 x %4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height()));
  }
  *lightness = pixels::meanLightness(image, window);
}

QImage take(const Shot& shot, CandidateContext& context, BaseConfigManager& settings, desk::Appearance& appearance,
            double* lightness) {
  settings.setSkinColor(shot.dark ? 2 : 1);
  refreshIsDark(settings, appearance);
  settings.setVerticalCandidates(shot.vertical);
  settings.setFontSize(fontSizeValue(shot.size));

  Client client(shot.dark);
  CandidateBarHolder holder(context);
  testing::CaretClient caret(client.caret(*context.screens));
  holder.showCandidates(&caret, "zhongguo", false);
  holder.selectCandidate(0);
  auto& bar = static_cast<CandidateController&>(holder.activeBar());
  QWidget* window = bar.window();
  if (!client.exposed || !zanvo::testing::waitForExposed(window)) return QImage();
  window->raise();
  // Painted now; the X server takes the drawing before the grab's request,
  // which comes later on the same connection.
  client.backdrop.repaint();
  window->repaint();
  QApplication::processEvents();

  QRect area(0, 0, std::max(window->geometry().right(), client.field.geometry().right()) + 30,
             window->geometry().bottom() + 30);
  QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                     .toImage();
  checkPicture(shot, image, client, bar, *context.screens, lightness);
  holder.hide();
  return image;
}

int run(const QString& folder) {
  QDir().mkpath(folder);
  testing::QtEnvironment env;
  Candidates delegate;
  env.context.activeDelegate = &delegate;
  desk::FixedAppearance appearance(false);

  std::vector<std::pair<Shot, QImage>> taken;
  for (bool vertical : {true, false}) {
    for (FontSize size : {FontSize::s16, FontSize::s32}) {
      double lightness[2] = {};
      for (bool dark : {false, true}) {
        Shot shot{vertical, size, dark};
        QImage image = take(shot, env.context, env.config, appearance, &lightness[dark]);
        const QString path = folder + "/" + shot.name();
        if (image.isNull() || !image.save(path)) {
          std::fprintf(stderr, "candidate_screenshots: cannot write %s\n", qPrintable(path));
          return 1;
        }
        std::printf("%s\n", qPrintable(path));
        taken.push_back({shot, image});
      }
      check(lightness[1] + 60 < lightness[0], Shot{vertical, size, true},
            QString("not darker than the light skin (%1 against %2)").arg(lightness[1]).arg(lightness[0]));
    }
  }

  // The four at 16 pixels: horizontal above vertical, light left of dark.
  std::vector<QImage> four;
  for (bool vertical : {false, true}) {
    for (bool dark : {false, true}) {
      for (auto& [shot, image] : taken) {
        if (shot.vertical == vertical && shot.dark == dark && shot.size == FontSize::s16) four.push_back(image);
      }
    }
  }
  const int w = std::max(four[0].width(), four[2].width());
  const int top = std::max(four[0].height(), four[1].height());
  const int bottom = std::max(four[2].height(), four[3].height());
  QImage montage(2 * w, top + bottom, QImage::Format_RGB32);
  QPainter painter(&montage);
  const QPoint corners[] = {{0, 0}, {w, 0}, {0, top}, {w, top}};
  const int heights[] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    // Each quadrant in its own desktop's colour.
    painter.fillRect(QRect(corners[i], QSize(w, heights[i])), four[i].pixelColor(0, 0));
    painter.drawImage(corners[i], four[i]);
  }
  painter.end();
  const QString path = folder + "/candidates-overview.png";
  if (!montage.save(path)) return 1;
  std::printf("%s\n", qPrintable(path));
  for (const QString& failure : gFailures) std::fprintf(stderr, "candidate_screenshots: %s\n", qPrintable(failure));
  return gFailures.isEmpty() ? 0 : 1;
}

}  // namespace
}  // namespace zanvo::candidates

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: candidate_screenshots <folder>\n");
    return 2;
  }
  return zanvo::candidates::run(QString::fromLocal8Bit(argv[1]));
}
