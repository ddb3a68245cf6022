// The main of the typing tests that show widgets (the settings program's
// side, the Qt line edit's checks): a QApplication, whose event loop runs
// GLib's main context, and the Qt main queue.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/imhost/qt_main_queue.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zanvo::QtMainQueue queue;
  zanvo::ScopedMainQueue installed(queue);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
