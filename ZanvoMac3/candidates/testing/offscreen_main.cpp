// The candidate windows' tests: one QApplication, offscreen unless the
// environment names another platform.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The offscreen platform says so on every raise() and mask; nothing else is
// hidden.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  qt_message_output(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(quietHandler);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
