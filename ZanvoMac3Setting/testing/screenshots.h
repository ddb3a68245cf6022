// Screenshots of the settings program's windows on a real X server, saved
// into <build>/screenshots/ (ZANVO_BUILD_DIR), and the checks a wrong
// picture fails: every enabled text of a window readable against what is
// drawn behind it (contrast), a window inside the screen, a row's highlight
// where the selection is.
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/desk/testing/pixels.h"
#include "platform/testing/window_wait.h"

namespace zanvo::setting::testing {

inline const QString kScreenshotFolder = QStringLiteral(ZANVO_BUILD_DIR "/screenshots");
// The least contrast of body text (WCAG AA).
inline constexpr double kReadable = 4.5;

// Lets the X server and Qt draw what changed.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
  QApplication::sync();
  QCoreApplication::processEvents();
}

// A shown window, once the X server has mapped it and Qt has drawn it: a
// grab taken sooner reads an unpainted window on a slow machine.
inline QPixmap grabShown(QWidget* widget) {
  EXPECT_TRUE(zanvo::testing::waitForExposed(widget));
  settle();
  return widget->screen()->grabWindow(widget->winId());
}

// How many distinct colours a picture has: a blank one has one.
inline int colours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) seen.insert(image.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

inline void saveScreenshot(const QPixmap& picture, const QString& name) {
  QDir().mkpath(kScreenshotFolder);
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(colours(picture.toImage()), 8) << name.toStdString() << " looks blank";
  ASSERT_TRUE(picture.save(kScreenshotFolder + "/" + name + ".png")) << name.toStdString();
}

// The part of a text widget that holds its text, in its own coordinates:
// a check box's or radio button's text beside the indicator; a label's or
// button's whole rectangle. Empty for widgets without text, and for buttons
// of one sign.
inline QRect textArea(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->text().trimmed().isEmpty() ? QRect() : label->contentsRect();
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button) return {};
  // One copy of the text: begin() and end() of two copies bound nothing.
  const QString text = button->text();
  // Buttons of one sign ("+", "-", "?") are pictures more than text.
  if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); })) return {};
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = text;
  if (qobject_cast<QCheckBox*>(button)) {
    return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
  }
  if (qobject_cast<QRadioButton*>(button)) {
    return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
  }
  return button->rect();
}

inline QString textOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  return {};
}

// Checks that every enabled text of `root` wholly shown in `image` (a grab
// of `window`, which holds root) stands out from what is behind it by at
// least `minimum`; answers how many texts were checked.
inline int expectReadable(const QImage& image, QWidget* window, QWidget* root, const QString& name,
                          double minimum = kReadable) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  int checked = 0;
  for (QWidget* widget : widgets) {
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    const QRect area = textArea(widget);
    if (area.isEmpty()) continue;
    // Only what shows whole: not scrolled away, not under another widget.
    if (!widget->visibleRegion().contains(area)) continue;
    const QRect inImage(widget->mapTo(window, area.topLeft()), area.size());
    if (!image.rect().contains(inImage)) continue;
    const double ratio = pixels::textContrast(image, inImage);
    EXPECT_GE(ratio, minimum) << name.toStdString() << ": \"" << textOf(widget).toStdString() << "\" at ("
                              << inImage.x() << ", " << inImage.y() << ") has contrast " << ratio << " on "
                              << pixels::describe(pixels::dominant(image, inImage)).toStdString();
    ++checked;
  }
  return checked;
}

// Checks that every filled cell of `table` shown in `image` (a grab of
// `window`) is readable, and that the selected rows lie on the highlight
// colour; answers how many cells were checked.
inline int expectTableReadable(const QImage& image, QWidget* window, QTableView* table, const QString& name) {
  int checked = 0;
  // The window may be inactive (no window manager): either highlight counts.
  const QColor highlight = table->palette().color(QPalette::Active, QPalette::Highlight);
  const QColor inactive = table->palette().color(QPalette::Inactive, QPalette::Highlight);
  QAbstractItemModel* model = table->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      const QString text = index.data(Qt::DisplayRole).toString();
      // Lone punctuation has too few pixels to measure.
      const bool hasWord = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
      if (!hasWord || table->isColumnHidden(column)) continue;
      const QRect cell = table->visualRect(index);
      if (!table->viewport()->rect().contains(cell)) continue;
      const QRect inImage(table->viewport()->mapTo(window, cell.topLeft()), cell.size());
      const double ratio = pixels::textContrast(image, inImage);
      // The selected rows too: the program's palette darkens an accent too
      // pale for its text (Theme::readable).
      const bool selected = table->selectionModel() && table->selectionModel()->isSelected(index);
      EXPECT_GE(ratio, kReadable)
          << name.toStdString() << ": cell \"" << text.toStdString() << "\" has contrast " << ratio;
      if (selected) {
        const QColor behind = pixels::dominant(image, inImage);
        EXPECT_TRUE(pixels::near(behind, highlight, 12) || pixels::near(behind, inactive, 12))
            << name.toStdString() << ": the selected row " << row << " lies on "
            << pixels::describe(behind).toStdString() << ", not the highlight "
            << pixels::describe(highlight).toStdString();
      }
      ++checked;
    }
  }
  return checked;
}

// Checks that a window's frame lies inside its screen.
inline void expectOnScreen(QWidget* window, const QString& name) {
  const QRect screen = window->screen()->geometry();
  EXPECT_TRUE(screen.contains(window->frameGeometry()))
      << name.toStdString() << " leaves the screen: (" << window->frameGeometry().x() << ", "
      << window->frameGeometry().y() << ") " << window->frameGeometry().width() << " x "
      << window->frameGeometry().height();
}

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_
