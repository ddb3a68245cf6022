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
// With --long TEXT.tsv (made by bench/long_text.py) it types a day's text
// instead, as session_bench does on the key road: each clause's letters
// timed, then the typist's choice of the candidate that begins the rest of
// the clause (Space or its digit, paging at most three times) and "," or
// "."; after every key the main queue's clock moves on by the typist's pace
// (120 ms, untimed), so the window shows what the controller refreshes
// after a partial commit before the typist reads it; for every block of --block characters (10,000) one line: the
// letters' key -> preedit mean, p95 and maximum and the query's p95; then
// whether every block's p95 stayed under 10 ms.
//
// Run under dbus-run-session (the daemon wants a session bus):
//   dbus-run-session -- build/bench/ibus_key_bench [passes]
//   dbus-run-session -- build/bench/ibus_key_bench --long TEXT.tsv [--chars N] [--block N]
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
#include "bench/offscreen_qt.h"
#include "bench/typing_text.h"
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

using bench::mean;
using bench::percentile;

constexpr double kLongP95LimitMs = 10.0;

struct LongRun {
  std::string path;
  size_t chars = 200000;
  size_t block = 10000;
};

// The "time <character> <µs>" lines among `events`, in ms.
std::vector<double> keyTimes(const std::vector<std::string>& events) {
  std::vector<double> times;
  for (const std::string& line : events) {
    if (line.rfind("time ", 0) != 0) continue;
    const size_t blank = line.rfind(' ');
    if (line.compare(blank + 1, std::string::npos, "-") == 0) continue;
    times.push_back(std::stod(line.substr(blank + 1)) / 1000.0);
  }
  return times;
}

// Types the long text through the client; the figures per block.
int typeLong(const LongRun& run, ibus::testing::IBusClientProcess& client, testing::ControllerRig& rig,
             std::vector<Handled>& handled) {
  const std::vector<bench::Clause> clauses = bench::readTypingText(run.path, run.chars);
  if (clauses.empty()) {
    std::fprintf(stderr, "ibus_key_bench: no clauses in %s\n", run.path.c_str());
    return 1;
  }
  size_t total = 0;
  for (const auto& c : clauses) total += c.characters;
  std::printf("ibus_key_bench --long: %zu clauses, %zu characters of %s through a private IBus daemon\n"
              "(ZanvoController, full pinyin, learning on, the window offscreen, decoder pool of %d); letters'\n"
              "key -> preedit per block of %zu characters, ms\n",
              clauses.size(), total, run.path.c_str(), ZanvoEngine::poolSize(), run.block);
  std::printf("%6s %8s %8s %8s %9s %10s %8s\n", "block", "letters", "mean", "p95", "max", "query p95", "VmRSS");
  // One key through the client, then the typist's pace on the main queue
  // (what the controller posts for later, such as the window's refresh
  // after a partial commit, runs before the next key, as in use).
  auto key = [&](const std::string& command) {
    const bool ran = client.run(command);
    rig.queue().advance(std::chrono::milliseconds(120));
    return ran;
  };
  std::vector<double> times, query;
  size_t inBlock = 0, block = 0, misses = 0;
  double worstP95 = 0, worstKey = 0;
  for (size_t i = 0; i < clauses.size(); ++i) {
    const bench::Clause& clause = clauses[i];
    client.forget();
    handled.clear();
    for (char letter : clause.keys) {
      if (!key("time-type " + std::string(1, letter))) {
        std::fprintf(stderr, "ibus_key_bench: the client stopped:\n%s", client.transcript().c_str());
        return 1;
      }
    }
    const std::vector<double> letters = keyTimes(client.events());
    if (letters.size() != handled.size()) {
      std::fprintf(stderr, "ibus_key_bench: %zu letters timed by the client, %zu handled\n", letters.size(),
                   handled.size());
      return 1;
    }
    times.insert(times.end(), letters.begin(), letters.end());
    for (const Handled& h : handled) query.push_back(h.strategy);
    std::string committed;
    for (int step = 0; step < 64 && !rig.engine().inputBuffer().empty(); ++step) {
      const size_t from = client.mark();
      const std::string rest =
          clause.text.rfind(committed, 0) == 0 ? clause.text.substr(committed.size()) : std::string();
      int chosen = -1;
      for (int page = 0;; ++page) {
        const std::vector<std::string> texts = rig.visibleTexts();
        chosen = bench::typistsChoice(texts, rest);
        if (chosen >= 0 || page + 1 >= 4 || texts.empty()) break;
        key("key bracketright");
      }
      key(chosen <= 0 ? "key space" : "key " + std::to_string(chosen + 1));
      for (const std::string& line : client.events(from)) {
        if (line.rfind("commit ", 0) == 0) committed += line.substr(7);
      }
    }
    if (committed != clause.text) ++misses;
    key(i % 2 ? "key period" : "key comma");
    // The typist's pace gives the learning writes time (as session_bench).
    rig.engine().finishLearning();
    inBlock += clause.characters;
    if (inBlock < run.block && i + 1 < clauses.size()) continue;
    const double p95 = percentile(times, 0.95), max = bench::maximum(times);
    worstP95 = std::max(worstP95, p95);
    worstKey = std::max(worstKey, max);
    std::printf("%6zu %8zu %8.3f %8.3f %9.3f %10.3f %8.1f\n", ++block, times.size(), mean(times), p95, max,
                percentile(query, 0.95), bench::statusKb("VmRSS") / 1024.0);
    std::fflush(stdout);
    times.clear();
    query.clear();
    inBlock = 0;
  }
  rig.engine().finishLearning();
  std::printf("%zu clauses not typed as the text\n", misses);
  std::printf("key -> preedit p95: at most %.3f ms in a block (limit %.0f) %s; slowest letter %.3f ms\n", worstP95,
              kLongP95LimitMs, worstP95 < kLongP95LimitMs ? "holds" : "FAILS", worstKey);
  return 0;
}

void printTimes(const char* what, const std::vector<double>& times) {
  std::printf("  %-18s %.3f ms mean, %.3f ms p95, %.3f ms max\n", what, mean(times), percentile(times, 0.95),
              *std::max_element(times.begin(), times.end()));
}

int run(int passes, const LongRun* longRun) {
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
  if (longRun) return typeLong(*longRun, client, rig, handled);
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
  zanvo::bench::useQuietOffscreenQt();
  QApplication app(argc, argv);
  int passes = 20;
  zanvo::LongRun longRun;
  bool isLong = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--long" && i + 1 < argc) {
      isLong = true;
      longRun.path = argv[++i];
    } else if (arg == "--chars" && i + 1 < argc) {
      longRun.chars = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--block" && i + 1 < argc) {
      longRun.block = std::max(1ul, std::strtoul(argv[++i], nullptr, 10));
    } else {
      passes = std::max(1, std::atoi(arg.c_str()));
    }
  }
  return zanvo::run(passes, isLong ? &longRun : nullptr);
}
