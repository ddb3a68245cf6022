// The key road as a typist meets it: the CI sample of the clause set (every
// 40th clause) typed key by key through TestClient, Space after each clause,
// on the manual main queue. Each key is timed from its press to the end of
// its release (KeyMapper, server, controller, client, the jobs the key made
// due), after one untimed pass over the same keys. Prints mean, p95 and
// maximum per key in milliseconds.
//
// The controller is the echo controller for now, so the figures are the
// host layer's own share; the input method's controller takes its place here.
//
//   key_road_bench [devset.tsv]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imhost/im_server.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/test_client.h"
#include "platform/imhost/testing/echo_controller.h"

namespace zanvo {
namespace {

constexpr size_t kEvery = 40;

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

int run(const std::string& path) {
  const std::vector<std::string> clauses = sampleKeys(path);
  if (clauses.empty()) {
    std::fprintf(stderr, "key_road_bench: no clauses in %s\n", path.c_str());
    return 1;
  }
  ManualMainQueue queue;
  ScopedMainQueue installed(queue);
  ImServer server("ZanvoMac_4_Connection", "com.qerdo.inputmethod.ZanvoMac3", &testing::EchoController::make);
  TestClient client(server, "org.zanvo.Bench", &queue);
  client.setLogging(false);
  client.focusIn();

  std::vector<double> times;
  for (int pass = 0; pass < 2; ++pass) {
    const bool timed = pass == 1;
    for (const std::string& clause : clauses) {
      std::string keys = clause;
      keys += ' ';
      for (char key : keys) {
        const std::string name(1, key);
        const auto start = std::chrono::steady_clock::now();
        client.press(name);
        const auto end = std::chrono::steady_clock::now();
        if (timed) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
      client.setText("");  // a fresh field per clause, as the typist's text grows elsewhere
    }
  }
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("key_road_bench: %zu clauses, %zu keys (echo controller)\n", clauses.size(), times.size());
  std::printf("per key: %.4f ms mean, %.4f ms p95, %.4f ms max\n", sum / times.size(),
              percentile(times, 0.95), *std::max_element(times.begin(), times.end()));
  return 0;
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : ZANVO_SOURCE_DIR "/bench/devset/devset.tsv";
  return zanvo::run(path);
}
