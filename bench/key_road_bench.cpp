// The key road as a typist meets it: the CI sample of the clause set (every
// 40th clause) typed key by key through TestClient, Space after each clause,
// on the manual main queue. Each key is timed from its press to the end of
// its release (KeyMapper, server, controller, client, the jobs the key made
// due), after one untimed pass over the same keys. Prints mean, p95 and
// maximum per key in milliseconds, for two controllers:
//
//   echo     composes the keys and commits them as typed: the host layer's
//            own share;
//   wrapper  a thin controller over the engine wrapper on the shipped data
//            (full pinyin, a fresh data folder): a letter goes to
//            queryCandidates and the marked text shows displayBuffer; Space
//            commits the first candidate through the output conversion and
//            ends the composition (cleanCache). Run once per buffer display
//            mode (0 the keys, 1 the syllables, 2 pairs of keys), with the
//            time spent inside the strategy's query apart: the rest is the
//            host layer's and the wrapper's.
//
// The input method's controller takes the thin controller's place here.
//
//   key_road_bench [devset.tsv]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/database/data_folder.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"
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
  std::printf("  %-22s %.4f ms mean, %.4f ms p95, %.4f ms max\n", what, mean(times), percentile(times, 0.95),
              *std::max_element(times.begin(), times.end()));
}

class WrapperController : public ImController {
 public:
  WrapperController(ImServer& server, ImClient& client, ZanvoIMEngine& engine)
      : ImController(server, client), engine_(engine) {}

  bool handleEvent(const KeyEvent& event) override {
    if (event.type() != KeyEventType::KeyDown) return false;
    const auto& chars = event.characters();
    const uint32_t flags = event.flags() & ~(ModifierFlag::kCapsLock | ModifierFlag::kNumericPad);
    if (flags == 0 && chars && chars->size() == 1 && (*chars)[0] >= 'a' && (*chars)[0] <= 'z') {
      engine_.queryCandidates(*chars);
      if (ImClient* c = client()) c->setMarkedText(engine_.displayBuffer(), TextRange::none(), TextRange::none());
      return true;
    }
    if (engine_.inputBuffer().empty() || event.keyCode() != KeyCode::kSpace) return false;
    const std::string text = engine_.candidates().empty()
                                 ? engine_.inputBuffer()
                                 : engine_.convertOutputScript(engine_.candidates().front()->table);
    if (ImClient* c = client()) c->insertText(text, TextRange::none());
    engine_.setLastCommittedText(text);
    engine_.cleanCache();
    return true;
  }

 private:
  ZanvoIMEngine& engine_;
};

// Types every clause and a Space, twice; the second pass's key times, and
// `afterKey` is called after each timed key.
std::vector<double> typeClauses(const std::vector<std::string>& clauses, ImServer::ControllerFactory factory,
                                const std::function<void(char)>& afterKey = {}) {
  ManualMainQueue queue;
  ScopedMainQueue installed(queue);
  ImServer server("ZanvoMac_4_Connection", "com.qerdo.inputmethod.ZanvoMac3", std::move(factory));
  TestClient client(server, "org.zanvo.Bench", &queue);
  client.setLogging(false);
  client.focusIn();
  std::vector<double> times;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& clause : clauses) {
      for (char key : clause + " ") {
        const auto start = std::chrono::steady_clock::now();
        client.press(std::string(1, key));
        const Ms took = std::chrono::steady_clock::now() - start;
        if (pass == 0) continue;
        times.push_back(took.count());
        if (afterKey) afterKey(key);
      }
      client.setText("");  // a fresh field per clause, as the typist's text grows elsewhere
    }
  }
  return times;
}

int runWrapper(const std::vector<std::string>& clauses) {
  if (!ResourceLocator::pathForResource("zvo", "binlm")) {
    std::fprintf(stderr, "key_road_bench: no shipped data in %s\n", ResourceLocator::resourceDir().c_str());
    return 1;
  }
  std::string home = (std::filesystem::temp_directory_path() / "zanvo-key-road.XXXXXX").string();
  if (!::mkdtemp(home.data())) return 1;
  setApplicationSupportLookup([home]() -> std::optional<std::string> { return home; });
  int status = 0;
  {
    auto config = ConfigManager::create(PlatformPaths{home, home + "/Documents"}, {});
    ZanvoIMEngine engine(config);
    engine.waitForStart();
    if (!engine.engineStartError().empty()) status = 1;
    for (int32_t mode : {0, 1, 2}) {
      config->setBufferDisplayMode(mode);
      std::vector<double> strategy;
      auto factory = [&engine](ImServer& server, ImClient& client) -> std::shared_ptr<ImController> {
        return std::make_shared<WrapperController>(server, client, engine);
      };
      std::vector<double> whole = typeClauses(clauses, factory, [&](char key) {
        strategy.push_back(key == ' ' ? 0.0 : Ms(engine.lastStrategyTime()).count());
      });
      std::vector<double> rest(whole.size());
      for (size_t i = 0; i < whole.size(); ++i) rest[i] = whole[i] - strategy[i];
      std::printf("wrapper controller, display mode %d (pool of %d):\n", mode, ZanvoEngine::poolSize());
      printTimes("per key:", whole);
      std::printf("  %-22s %.4f ms mean\n", "in the strategy:", mean(strategy));
      printTimes("the rest:", rest);
    }
  }
  setApplicationSupportLookup({});
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return status;
}

int run(const std::string& path) {
  const std::vector<std::string> clauses = sampleKeys(path);
  if (clauses.empty()) {
    std::fprintf(stderr, "key_road_bench: no clauses in %s\n", path.c_str());
    return 1;
  }
  std::vector<double> echo = typeClauses(clauses, &testing::EchoController::make);
  std::printf("key_road_bench: %zu clauses, %zu keys\n", clauses.size(), echo.size());
  std::printf("echo controller:\n");
  printTimes("per key:", echo);
  return runWrapper(clauses);
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : ZANVO_SOURCE_DIR "/bench/devset/devset.tsv";
  return zanvo::run(path);
}
