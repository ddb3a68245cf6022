// ZanvoMac3: the input method program, served through IBus:
//   ZanvoMac3 --ibus   as the IBus daemon starts it from the component file
//   ZanvoMac3          by hand: it registers itself with the running daemon
//                      and becomes the global engine until it ends
//   ZanvoMac3 --select makes the engine IBus's global one when the daemon
//                      has none, waiting for the daemon to come, and ends:
//                      a session without IBus's panel runs it at each start
//                      (the daemon's --panel), since the panel is what picks
//                      an engine there
//   ZanvoMac3 --select-again PID
//                      the same once the running input method, process PID,
//                      has left the daemon and ended: it starts this as it
//                      ends for another installed version while its engine
//                      was the global one, so that the new version types on
//   --verbose          (with the first two) keeps the console on the terminal;
//                      without it the console goes to the system log, or
//                      nowhere when none answers (problems stay)
// It serves until it is told to end (SIGTERM, SIGINT, a newer installed
// version, the daemon gone) and then ends in order.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "ZanvoMac3/shell/graceful_shutdown.h"
#include "ZanvoMac3/shell/input_method_app.h"
#include "platform/console_log.h"
#include "platform/ibus/engine_selection.h"
#include "platform/ibus/ibus_component.h"

namespace {
constexpr const char* kVerbose = "--verbose";
constexpr const char* kSelect = "--select";
constexpr const char* kSelectAgain = "--select-again";
// A daemon that starts us as its panel answers at once; one the session
// starts beside us, within seconds.
constexpr std::chrono::seconds kDaemonWait{30};
// An ending input method waits for its learning writes (a few seconds at
// most) before it leaves the daemon.
constexpr std::chrono::seconds kLeavingWait{60};

// `leaving`: the process of the input method that ends, else 0.
int selectEngine(pid_t leaving) {
  using zanvo::ibus::EngineSelection;
  const EngineSelection s =
      leaving ? zanvo::ibus::selectEngineOnceGone(zanvo::ibus::kEngineName, zanvo::ibus::kComponentName, leaving,
                                                  kLeavingWait)
              : zanvo::ibus::selectEngineWhenNone(zanvo::ibus::kEngineName, kDaemonWait);
  switch (s.outcome) {
    case EngineSelection::Outcome::Selected:
      std::printf("ZanvoMac3: IBus types with %s now\n", s.engine.c_str());
      return 0;
    case EngineSelection::Outcome::Kept:
      std::printf("ZanvoMac3: IBus types with %s already; left as it is\n", s.engine.c_str());
      return 0;
    case EngineSelection::Outcome::NoDaemon:
      std::fprintf(stderr, "ZanvoMac3: no IBus daemon answered within %lld s\n",
                   static_cast<long long>(kDaemonWait.count()));
      return 1;
    case EngineSelection::Outcome::Refused:
      std::fprintf(stderr, "ZanvoMac3: IBus did not take the engine %s: %s\n", s.engine.c_str(), s.detail.c_str());
      return 1;
    case EngineSelection::Outcome::NotGone:
      std::fprintf(stderr, "ZanvoMac3: the running input method did not end within %lld s; IBus left as it is\n",
                   static_cast<long long>(kLeavingWait.count()));
      return 1;
  }
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  // Before any window system connection: it only talks to IBus.
  if (argc == 2 && std::string(argv[1]) == kSelect) return selectEngine(0);
  if (argc == 3 && std::string(argv[1]) == kSelectAgain) {
    const long pid = std::strtol(argv[2], nullptr, 10);
    if (pid <= 0) return 2;
    return selectEngine(static_cast<pid_t>(pid));
  }
  // The program must never become a client of its own input method.
  ::unsetenv("QT_IM_MODULE");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("ZanvoMac3");
  QApplication::setApplicationVersion(ZANVO_VERSION);

  std::vector<std::string> arguments;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == kVerbose) {
      verbose = true;
    } else {
      arguments.emplace_back(argv[i]);
    }
  }
  std::string error;
  const std::optional<zanvo::IBusFrontEnd::Mode> mode = zanvo::IBusFrontEnd::modeFromArguments(arguments, &error);
  if (!mode) {
    std::fprintf(stderr, "ZanvoMac3: %s; \"%s\" keeps the console on the terminal\n", error.c_str(), kVerbose);
    return 2;
  }
  // The console goes to the system log unless asked for here. Without a
  // log its lines (one per focus change) go nowhere; problems, on standard
  // error, and the lines for the user stay on the terminal.
  if (!verbose) {
    std::string why;
    if (!zanvo::routeConsoleToSystemLog(&why)) {
      std::string dropped;
      if (zanvo::dropConsoleOutput(&dropped)) {
        std::fprintf(stderr, "ZanvoMac3: %s; only problems are shown here (\"%s\" shows the whole console)\n",
                     why.c_str(), kVerbose);
      } else {
        std::fprintf(stderr, "ZanvoMac3: %s, %s; the console stays here\n", why.c_str(), dropped.c_str());
      }
    }
  }

  int code = 0;
  try {
    zanvo::shell::AppOptions options;
    options.ibus = *mode;
    auto inputMethod = std::make_unique<zanvo::shell::InputMethodApp>(std::move(options));
    code = inputMethod->run();
    if (!inputMethod->shutdown().learningDrained()) {
      // A learning write is stuck: the destructors would wait for it.
      std::fflush(nullptr);
      std::_Exit(code);
    }
  } catch (const std::exception& e) {
    zanvo::tellUser(std::string("ZanvoMac3: ") + e.what());
    return 1;
  }
  return code;
}
