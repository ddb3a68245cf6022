#include "tools/host/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/host/composition.h"
#include "tools/host/engine_session.h"

namespace zanvo::host {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Text and tab or line breaks inside a candidate would break the line format.
std::string oneField(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

size_t runBatch(EngineSession& session, std::istream& in, std::ostream& out, const BatchOptions& options) {
  Composition composition(session);
  size_t lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lines;
    double total = 0.0;
    double slowest = 0.0;
    std::string first;
    if (options.sentence) {
      for (size_t n = 1; n <= line.size(); ++n) {
        const auto start = Clock::now();
        first = session.sentence(std::string_view(line).substr(0, n));
        const double ms = msSince(start);
        total += ms;
        slowest = std::max(slowest, ms);
      }
    } else {
      for (char key : line) {
        composition.type(std::string(1, key));
        total += composition.lastQueryMs();
        slowest = std::max(slowest, composition.lastQueryMs());
      }
      if (!composition.candidates().empty()) first = composition.candidates().front()->table;
      if (options.learn) {
        // Space until the buffer is used up; a choice that uses nothing ends it.
        while (!composition.buffer().empty() && !composition.candidates().empty()) {
          const std::string before = composition.buffer();
          composition.choose(0);
          if (composition.buffer() == before) break;
        }
        // The next clause comes later: what this one taught is in place.
        composition.finishLearning();
      }
      composition.clear();
    }
    char times[64];
    std::snprintf(times, sizeof times, "\t%.3f\t%.3f", total, slowest);
    out << oneField(first) << times << '\n' << std::flush;
  }
  return lines;
}

}  // namespace zanvo::host
