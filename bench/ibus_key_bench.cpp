// One key through a real IBus daemon, as a typist's application meets it:
// zanvo_ibus_client (another process, the application) sends each key of
// "zhongguorenmin" to a private daemon, which hands it to the IBus bridge
// in this process: ZanvoController on the shipped data (full pinyin, a fresh
// data folder) with the real candidate window offscreen. Each key is timed
// by the client from sending the press to receiving the preedit it caused;
// this process times the controller's handling of the key and, inside it,
// the strategy's query. Printed, per key in milliseconds:
//
//   key -> preedit   the whole road, as the application sees it
//   query            inside the strategy
//   window and road  the rest of the controller's handling: the candidate
//                    window's layout and show (its painting comes later in
//                    the event loop), the marked text, the key road
//   bus              the rest: the client's D-Bus calls, the daemon both
//                    ways, the bridge's key mapping, the preedit's trip back
//
// Run under dbus-run-session (the daemon wants a session bus):
//   dbus-run-session -- build/bench/ibus_key_bench [passes]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "ZanvoMac3/controller/testing/controller_rig.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"
#include "platform/ibus/ibus_server.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"

namespace zanvo {
namespace {

using Ms = std::chrono::duration<double, std::milli>;
constexpr const char* kKeys = "zhongguorenmin";

struct Handled {
  double controller = 0;  // ms
  double strategy = 0;    // ms
};

// ZanvoController with a stopwatch around its key downs.
class TimedController final : public ImController {
 public:
  TimedController(ImServer& server, ImClient& client, ControllerContext& context, std::vector<Handled>& log)
      : ImController(server, client), inner_(ZanvoController::factory(context)(server, client)),
        engine_(*context.engine), log_(log) {}

  bool handleEvent(const KeyEvent& event) override {
    const auto start = std::chrono::steady_clock::now();
    const bool handled = inner_->handleEvent(event);
    const Ms took = std::chrono::steady_clock::now() - start;
    const auto& chars = event.characters();
    if (event.type() == KeyEventType::KeyDown && chars && chars->size() == 1 && (*chars)[0] >= 'a' &&
        (*chars)[0] <= 'z') {
      log_.push_back({took.count(), Ms(engine_.lastStrategyTime()).count()});
    }
    return handled;
  }
  uint32_t recognizedEvents() const override { return inner_->recognizedEvents(); }
  void activateServer() override { inner_->activateServer(); }
  void deactivateServer() override { inner_->deactivateServer(); }
  void commitComposition() override { inner_->commitComposition(); }

 private:
  std::shared_ptr<ImController> inner_;
  ZanvoIMEngine& engine_;
  std::vector<Handled>& log_;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::max(0.0, std::ceil(fraction * values.size()) - 1));
  return values[rank];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

void printTimes(const char* what, const std::vector<double>& times) {
  std::printf("  %-18s %.3f ms mean, %.3f ms p95, %.3f ms max\n", what, mean(times), percentile(times, 0.95),
              *std::max_element(times.begin(), times.end()));
}

int run(int passes) {
  if (!ResourceLocator::pathForResource("zvo", "binlm")) {
    std::fprintf(stderr, "ibus_key_bench: no shipped data in %s\n", ResourceLocator::resourceDir().c_str());
    return 1;
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "ibus_key_bench: run it under dbus-run-session\n");
    return 1;
  }
  ibus::testing::PrivateIBusDaemon daemon({});
  std::string error;
  if (!daemon.start(&error)) {
    std::fprintf(stderr, "ibus_key_bench: %s\n", error.c_str());
    return 1;
  }
  const std::string home = (daemon.folder() / "home").string();
  testing::ControllerRig rig({.paths = PlatformPaths{home, home + "/Documents"}});
  rig.engine().waitForStart();
  // As in a program: the services do their own work elsewhere.
  rig.context().sound = nullptr;
  rig.context().tracker = nullptr;
  rig.context().modeDisplay = nullptr;
  rig.context().touchBar = nullptr;

  std::vector<Handled> handled;
  ibus::IBusServer::Options options;
  options.mode = ibus::IBusServer::Mode::SelfRegistered;
  options.exec = "/bin/false";
  options.console = [](const std::string&) {};
  auto server = ibus::IBusServer::start(
      "ZanvoMac_4_Connection", "com.qerdo.inputmethod.ZanvoMac3",
      [&](ImServer& s, ImClient& c) -> std::shared_ptr<ImController> {
        return std::make_shared<TimedController>(s, c, rig.context(), handled);
      },
      options, &error);
  if (!server) {
    std::fprintf(stderr, "ibus_key_bench: %s\n", error.c_str());
    return 1;
  }

  ibus::testing::IBusClientProcess client;
  if (!client.start() || !client.run("context gtk3-im:bench 41") || !client.run("focus-in") ||
      !client.run("engine zanvo")) {
    std::fprintf(stderr, "ibus_key_bench: the client did not come up:\n%s", client.transcript().c_str());
    return 1;
  }
  const std::string keys = kKeys;
  std::vector<double> total;
  for (int pass = 0; pass <= passes; ++pass) {
    const size_t from = client.mark();
    client.run("time-type " + keys);
    client.run("key Escape");
    if (pass == 0) continue;  // warming up
    for (const std::string& line : client.events(from)) {
      if (line.rfind("time ", 0) != 0) continue;
      const size_t blank = line.rfind(' ');
      total.push_back(std::stod(line.substr(blank + 1)) / 1000.0);
    }
  }
  const size_t warmUp = keys.size();
  if (total.size() + warmUp != handled.size() || total.empty()) {
    std::fprintf(stderr, "ibus_key_bench: %zu keys timed by the client, %zu handled\n", total.size(),
                 handled.size());
    return 1;
  }
  std::vector<double> query, window, bus;
  for (size_t i = 0; i < total.size(); ++i) {
    const Handled& h = handled[warmUp + i];
    query.push_back(h.strategy);
    window.push_back(h.controller - h.strategy);
    bus.push_back(total[i] - h.controller);
  }
  std::printf("ibus_key_bench: \"%s\" typed %d times through a private IBus daemon (%zu keys; ZanvoController,\n"
              "full pinyin, learning on, the window offscreen, decoder pool of %d)\n",
              kKeys, passes, total.size(), ZanvoEngine::poolSize());
  printTimes("key -> preedit:", total);
  printTimes("query:", query);
  printTimes("window and road:", window);
  printTimes("bus:", bus);
  return 0;
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  return zanvo::run(passes);
}
