// The input method in a helper process, for the tests of its orderly end:
// the program's InputMethodApp (its own settings channel, no sleep
// following) with one TestClient, whose learning writes wait at a gate that
// opens when the process begins to end. It answers one line per command
// read from standard input:
//   type <text>   types the text through the TestClient    -> "ok"
//   text          the client's text                        -> the text
//   held          learning writes waiting at the gate      -> their number
//   selected      whether the modifier tap's events count  -> "yes" or "no"
// and ends in order on SIGTERM or SIGINT. The folders come from the
// environment (XDG_DATA_HOME, XDG_DOCUMENTS_DIR, XDG_CONFIG_HOME).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>

#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "ZanvoMac3/shell/graceful_shutdown.h"
#include "ZanvoMac3/shell/input_method_app.h"
#include "base/mutex.h"
#include "engine/utils/executor.h"
#include "platform/imhost/test_client.h"

namespace {

// Holds every job until opened, then runs them on the general pool.
class GateExecutor final : public zanvo::Executor {
 public:
  void execute(Job job) override {
    zanvo::MutexLock hold(mu_);
    if (open_) {
      zanvo::generalPool().execute(std::move(job));
    } else {
      held_.push_back(std::move(job));
    }
  }
  void open() {
    zanvo::MutexLock hold(mu_);
    open_ = true;
    for (Job& job : held_) zanvo::generalPool().execute(std::move(job));
    held_.clear();
  }
  size_t held() {
    zanvo::MutexLock hold(mu_);
    return held_.size();
  }

 private:
  zanvo::Mutex mu_;
  bool open_ GUARDED_BY(mu_) = false;
  std::vector<Job> held_ GUARDED_BY(mu_);
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  GateExecutor gate;
  zanvo::shell::AppOptions options;
  options.sessionBus = false;
  options.followSleep = false;
  options.learningExecutor = &gate;
  options.ending = [&gate] { gate.open(); };
  auto inputMethod = std::make_unique<zanvo::shell::InputMethodApp>(options);
  inputMethod->start();
  inputMethod->engine().waitForDatabases();
  auto client = std::make_unique<zanvo::TestClient>(inputMethod->server());
  client->focusIn();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const size_t space = line.find(' ');
      const std::string command = line.substr(0, space);
      const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
      if (command == "type") {
        client->type(argument);
        std::cout << "ok" << std::endl;
      } else if (command == "text") {
        std::cout << client->text() << std::endl;
      } else if (command == "held") {
        std::cout << gate.held() << std::endl;
      } else if (command == "selected") {
        std::cout << (inputMethod->controllerContext().state.inputSourceSelected ? "yes" : "no") << std::endl;
      } else {
        std::cout << "unknown command " << command << std::endl;
      }
    }
  });

  const int code = inputMethod->run();
  client.reset();
  const bool drained = inputMethod->shutdown().learningDrained();
  inputMethod.reset();
  std::printf("ended %d%s\n", code, drained ? "" : " (learning not drained)");
  return code;
}
