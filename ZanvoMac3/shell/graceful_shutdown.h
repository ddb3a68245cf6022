// GracefulShutdown: the input method's one way to end. The termination
// signals (SIGTERM, SIGINT), the loss of the input method's bus and a newer
// installed version all end here, in place of killing the process:
//   1. what is composed reaches the field as a focus change would leave it
//      there (the field keeps no composition of an engine that is gone);
//   2. the key statistics counted so far are handed to the database;
//   3. the learning writes still queued are waited for, at most
//      kLearningWait (a write stuck on a locked file must not keep the
//      process alive);
//   4. the databases are closed (a write still running finishes first);
//   5. the event loop ends with exit code 0.
// run() does it once; later calls only say so on the console.
//
// Thread-safety: run() on the main thread.
#ifndef ZANVO_ZANVOMAC3_SHELL_GRACEFUL_SHUTDOWN_H_
#define ZANVO_ZANVOMAC3_SHELL_GRACEFUL_SHUTDOWN_H_

#include <chrono>
#include <functional>
#include <string>

namespace zanvo::shell {

class GracefulShutdown {
 public:
  static constexpr std::chrono::milliseconds kLearningWait{3000};

  struct Steps {
    std::function<void()> endComposition;
    std::function<void()> flushKeyStatistics;
    // Whether every learning write ended within the time given.
    std::function<bool(std::chrono::milliseconds)> drainLearning;
    std::function<void()> closeDatabases;
    // Ends the event loop with the exit code.
    std::function<void(int)> quit;
    // Runs first, before the other steps (tests open their gates here).
    std::function<void()> beginning;
    // Console lines; absent: standard error.
    std::function<void(const std::string&)> console;
  };

  explicit GracefulShutdown(Steps steps) : steps_(std::move(steps)) {}

  void run(const std::string& reason);
  bool started() const { return started_; }
  // False when the learning writes did not end in time: the process must
  // then leave without running the destructors that wait for them.
  bool learningDrained() const { return learningDrained_; }

 private:
  void say(const std::string& line) const;

  Steps steps_;
  bool started_ = false;
  bool learningDrained_ = true;
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_GRACEFUL_SHUTDOWN_H_
