#include "ZanvoMac3/shell/graceful_shutdown.h"

#include <cstdio>
#include <exception>

namespace zanvo::shell {

void GracefulShutdown::run(const std::string& reason) {
  if (started_) {
    say("already ending (" + reason + ")");
    return;
  }
  started_ = true;
  say("ending: " + reason);
  if (steps_.beginning) steps_.beginning();
  // Each step runs even when one before it failed: the databases must close.
  try {
    if (steps_.endComposition) steps_.endComposition();
  } catch (const std::exception& e) {
    say(std::string("the composition did not reach its field: ") + e.what());
  }
  try {
    if (steps_.flushKeyStatistics) steps_.flushKeyStatistics();
  } catch (const std::exception& e) {
    say(std::string("key statistics not saved: ") + e.what());
  }
  if (steps_.drainLearning && !steps_.drainLearning(kLearningWait)) {
    learningDrained_ = false;
    say("learning writes still running after " + std::to_string(kLearningWait.count()) + " ms");
  }
  try {
    if (steps_.closeDatabases) steps_.closeDatabases();
  } catch (const std::exception& e) {
    say(std::string("databases not closed: ") + e.what());
  }
  if (steps_.quit) steps_.quit(0);
}

void GracefulShutdown::say(const std::string& line) const {
  if (steps_.console) {
    steps_.console(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace zanvo::shell
