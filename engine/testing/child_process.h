// ChildProcess: a program that a test starts, talks to over pipes and kills.
// Its standard input and output are pipes to the test; its standard error
// and environment are the test's. The destructor kills and reaps a child
// that still runs, so no test leaves one behind; a test that ends otherwise
// (a sanitizer's abort, CTest's limit) takes it along: the child gets
// SIGKILL when the thread that started it ends.
//
// Thread-safety: one object is used by one thread.
#ifndef ZANVO_ENGINE_TESTING_CHILD_PROCESS_H_
#define ZANVO_ENGINE_TESTING_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::testing {

class ChildProcess {
 public:
  // Starts `program` with `args` (argv[1] onwards). Throws std::runtime_error
  // when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Sends one line (a "\n" is added). False when the child no longer reads.
  bool writeLine(std::string_view line);
  // The next line of its output, without the "\n"; none at the end of its
  // output or when nothing whole arrives within `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Every line still to come until the output ends (call after kill()).
  std::vector<std::string> readRemainingLines();

  // SIGKILL, then reaps the child; its wait status.
  int kill();
  // Closes its input and reaps it once it exits; its wait status.
  int wait();

 private:
  int reap();

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_CHILD_PROCESS_H_
