// ZanvoMac3: the input method program. It serves until it is told to end
// (SIGTERM, SIGINT, a newer installed version) and then ends in order.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <QApplication>

#include "ZanvoMac3/shell/graceful_shutdown.h"
#include "ZanvoMac3/shell/input_method_app.h"

int main(int argc, char** argv) {
  // The program must never become a client of its own input method.
  ::unsetenv("QT_IM_MODULE");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("ZanvoMac3");

  int code = 0;
  try {
    auto inputMethod = std::make_unique<zanvo::shell::InputMethodApp>(zanvo::shell::AppOptions{});
    code = inputMethod->run();
    if (!inputMethod->shutdown().learningDrained()) {
      // A learning write is stuck: the destructors would wait for it.
      std::fflush(nullptr);
      std::_Exit(code);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ZanvoMac3: %s\n", e.what());
    return 1;
  }
  return code;
}
