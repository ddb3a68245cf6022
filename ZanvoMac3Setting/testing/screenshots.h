// Screenshots of the settings program's windows on a real X server, saved
// into <build>/screenshots/ (ZANVO_BUILD_DIR), each checked not to be blank.
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zanvo::setting::testing {

inline const QString kScreenshotFolder = QStringLiteral(ZANVO_BUILD_DIR "/screenshots");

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
  EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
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

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_SCREENSHOTS_H_
