// The key road as a typist meets it: the CI sample of the clause set (every
// 40th clause) typed key by key through TestClient on the manual main queue,
// with the keys a typist adds around the letters: every other clause pages
// forward and back ("]" "[" or "=" "-"), a clause is committed by Space or,
// every third, by the digit "1", then ends with "," or "."; every fifth is
// followed by two Shift taps (to English and back). Each key is timed from
// its press to the end of its release (KeyMapper, server, controller,
// client, the jobs the key made due), after one untimed pass over the same
// keys. Prints mean, p95 and maximum per key in milliseconds, for all keys
// and for each kind, for two controllers:
//
//   echo        composes the keys and commits them as typed: the host
//               layer's own share;
//   controller  the input method's ZanvoController on the shipped data (full
//               pinyin, learning on, a fresh data folder), with the real
//               candidate window offscreen: a letter queries and shows the
//               candidates and the marked text, Space commits the highlighted
//               (first) candidate and hands its learning to the background
//               queue, page keys turn the window's page, a digit chooses, a
//               punctuation key becomes its Chinese form and a Shift tap
//               goes through the modifier tracker and switches the mode.
//               The window paints later, when the event loop runs, as in
//               use: after each key the loop's pending events are handled,
//               untimed.
//               The time spent inside the strategy's query is taken apart:
//               the rest is the road's, the wrapper's and the host layer's.
//
// --no-learning turns the user dictionary off, for comparison.
//
//   key_road_bench [--no-learning] [devset.tsv]
#include "engine/zanvo_engine.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "ZanvoMac3/controller/testing/controller_rig.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "bench/road_rig.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/im_server.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/test_client.h"
#include "platform/imhost/testing/echo_controller.h"

namespace zanvo {
namespace {

constexpr size_t kEvery = 40;
using Ms = std::chrono::duration<double, std::milli>;

std::vector<std::string> sampleKeys(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> keys;
  std::string line;
  for (size_t number = 0; std::getline(in, line); ++number) {
    if (number % kEvery != 0) continue;
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    keys.push_back(line.substr(tab + 1));
  }
  return keys;
}

// One key of the typist's stream and its kind.
enum class Kind { kLetter, kCommit, kPage, kDigit, kPunctuation, kShift };
struct Key {
  std::string name;  // a TestClient key; "Shift_L" is tapped alone
  Kind kind;
};

std::vector<Key> keyStream(const std::vector<std::string>& clauses) {
  std::vector<Key> keys;
  for (size_t i = 0; i < clauses.size(); ++i) {
    for (char c : clauses[i]) keys.push_back({std::string(1, c), Kind::kLetter});
    if (i % 4 == 0) {
      keys.push_back({"]", Kind::kPage});
      keys.push_back({"[", Kind::kPage});
    } else if (i % 4 == 2) {
      keys.push_back({"=", Kind::kPage});
      keys.push_back({"-", Kind::kPage});
    }
    if (i % 3 == 0) {
      keys.push_back({"1", Kind::kDigit});
    } else {
      keys.push_back({" ", Kind::kCommit});
    }
    keys.push_back({i % 2 == 0 ? "," : ".", Kind::kPunctuation});
    if (i % 5 == 0) {
      keys.push_back({"Shift_L", Kind::kShift});
      keys.push_back({"Shift_L", Kind::kShift});
    }
  }
  return keys;
}

// Presses `key` as the typist would.
void pressKey(TestClient& client, const Key& key) {
  if (key.kind == Kind::kShift) {
    client.tap(key.name);
  } else {
    client.press(key.name);
  }
}

// Whether `key` ends a clause (the field starts afresh after it).
bool endsClause(const Key& key) { return key.kind == Kind::kPunctuation; }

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
  if (times.empty()) return;
  std::printf("  %-22s %.4f ms mean, %.4f ms p95, %.4f ms max (%zu keys)\n", what, mean(times),
              percentile(times, 0.95), *std::max_element(times.begin(), times.end()), times.size());
}

// Types the stream twice; the second pass's key times.
std::vector<double> typeClauses(const std::vector<Key>& keys, ImServer::ControllerFactory factory) {
  ManualMainQueue queue;
  ScopedMainQueue installed(queue);
  ImServer server("ZanvoMac_4_Connection", "com.qerdo.inputmethod.ZanvoMac3", std::move(factory));
  TestClient client(server, "org.zanvo.Bench", &queue);
  client.setLogging(false);
  client.focusIn();
  std::vector<double> times;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Key& key : keys) {
      const auto start = std::chrono::steady_clock::now();
      pressKey(client, key);
      const Ms took = std::chrono::steady_clock::now() - start;
      // A fresh field per clause, as the typist's text grows elsewhere.
      if (endsClause(key)) client.setText("");
      if (pass == 0) continue;
      times.push_back(took.count());
    }
  }
  return times;
}

int runController(const std::vector<Key>& keys, bool learning) {
  if (!ResourceLocator::pathForResource("zvo", "binlm")) {
    std::fprintf(stderr, "key_road_bench: no shipped data in %s\n", ResourceLocator::resourceDir().c_str());
    return 1;
  }
  std::string home = (std::filesystem::temp_directory_path() / "zanvo-key-road.XXXXXX").string();
  if (!::mkdtemp(home.data())) return 1;
  int status = 0;
  {
    testing::RigOptions options;
    options.paths = PlatformPaths{home, home + "/Documents"};
    options.configure = [learning](ConfigManager& c) { c.setUserDict(learning); };
    testing::ControllerRig rig(std::move(options));
    if (!rig.engine().engineStartError().empty()) status = 1;
    bench::keepOnlyTheRoad(rig);

    std::vector<double> times;
    std::vector<double> strategy;
    std::map<Kind, std::vector<double>> byKind;
    ZanvoIMEngine& engine = rig.engine();
    int modeChanges = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (const Key& key : keys) {
        const bool english = rig.controller().englishMode();
        const auto start = std::chrono::steady_clock::now();
        pressKey(rig.client(), key);
        const Ms took = std::chrono::steady_clock::now() - start;
        QCoreApplication::processEvents();
        if (endsClause(key)) rig.client().setText("");
        if (pass == 0) continue;
        if (rig.controller().englishMode() != english) ++modeChanges;
        times.push_back(took.count());
        // Only a letter queries (a page key, a digit or a commit may leave
        // the last query's time in place).
        strategy.push_back(key.kind == Kind::kLetter ? Ms(engine.lastStrategyTime()).count() : 0.0);
        byKind[key.kind].push_back(took.count());
      }
    }
    engine.finishLearning();
    std::vector<double> rest(times.size());
    for (size_t i = 0; i < times.size(); ++i) rest[i] = times[i] - strategy[i];
    std::printf("ZanvoController, full pinyin, learning %s (pool of %d):\n", learning ? "on" : "off",
                ZanvoEngine::poolSize());
    printTimes("per key:", times);
    printTimes("letters:", byKind[Kind::kLetter]);
    printTimes("Space (commit, learn):", byKind[Kind::kCommit]);
    printTimes("digit (choose, learn):", byKind[Kind::kDigit]);
    printTimes("page keys:", byKind[Kind::kPage]);
    printTimes("punctuation:", byKind[Kind::kPunctuation]);
    printTimes("Shift taps:", byKind[Kind::kShift]);
    std::printf("  %-22s %.4f ms mean\n", "in the strategy:", mean(strategy));
    printTimes("the rest:", rest);
    std::printf("  %-22s %d for %zu Shift taps\n", "mode switches:", modeChanges, byKind[Kind::kShift].size());
  }
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return status;
}

int run(const std::string& path, bool learning) {
  const std::vector<std::string> clauses = sampleKeys(path);
  if (clauses.empty()) {
    std::fprintf(stderr, "key_road_bench: no clauses in %s\n", path.c_str());
    return 1;
  }
  const std::vector<Key> keys = keyStream(clauses);
  std::vector<double> echo = typeClauses(keys, &testing::EchoController::make);
  std::printf("key_road_bench: %zu clauses, %zu keys\n", clauses.size(), echo.size());
  std::printf("echo controller:\n");
  printTimes("per key:", echo);
  return runController(keys, learning);
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  bool learning = true;
  std::string path = ZANVO_SOURCE_DIR "/bench/devset/devset.tsv";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-learning") {
      learning = false;
    } else {
      path = argv[i];
    }
  }
  return zanvo::run(path, learning);
}
