// The main of the bridge's tests: a QCoreApplication, whose event loop runs
// GLib's main context (IBus's calls arrive there), and the Qt main queue.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/imhost/qt_main_queue.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  zanvo::QtMainQueue queue;
  zanvo::ScopedMainQueue installed(queue);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
