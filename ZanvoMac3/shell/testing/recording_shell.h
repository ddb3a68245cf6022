// Recording stand-ins for the shell's services: each keeps a line per call
// in one shared log, so that tests see what the shell did and in which
// order.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_TESTING_RECORDING_SHELL_H_
#define ZANVO_ZANVOMAC3_SHELL_TESTING_RECORDING_SHELL_H_

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/event_tap.h"
#include "ZanvoMac3/shell/indicators.h"
#include "ZanvoMac3/shell/updater.h"
#include "base/mutex.h"
#include "engine/utils/executor.h"
#include "platform/dbus_sender_watch.h"

namespace zanvo::shell::testing {

using CallLog = std::vector<std::string>;

// Turns each call into one log line and has no other effect. The two button title setters write
// the same "touch bar " prefix, so a line alone does not tell which of them ran.
class RecordingIndicators final : public Indicators {
 public:
  explicit RecordingIndicators(CallLog& log) : log_(log) {}
  void showStatusItem() override { log_.push_back("status item"); }
  void removeStatusItem() override { log_.push_back("status item removed"); }
  void showTouchBarItem() override { log_.push_back("touch bar item"); }
  void dismissTouchBar() override { log_.push_back("touch bar dismissed"); }
  void showHint(const std::string& text, const ImClient* client) override {
    // The text "saved" gives "hint saved" with a client and "hint saved at the mouse" with a null
    // one.
    log_.push_back("hint " + text + (client ? "" : " at the mouse"));
  }
  void showMode(bool english) override { log_.push_back(english ? "status En" : "status 中"); }
  void playClick() override { log_.push_back("click"); }
  void setModeButtonTitle(const std::string& title) override { log_.push_back("touch bar " + title); }
  void setScriptButtonTitle(const std::string& title) override { log_.push_back("touch bar " + title); }
  void dismiss(const ZanvoController&) override { log_.push_back("touch bar of a controller dismissed"); }
  void playSound(const std::string& name) override { log_.push_back("sound " + name); }
  void loadClickSound() override { log_.push_back("click sound loaded"); }
  void openAccessWindow() override { log_.push_back("access window"); }
  void showAbout() override { log_.push_back("about"); }

 private:
  // Held by reference: the log must outlive the recorder, and sharing one log is what puts the
  // calls of different services in a single order.
  CallLog& log_;
};

// Logs the engine's commands and keeps one piece of real state, the ready flag. Closing or
// reopening the databases does not touch that flag; setDatabaseReady does.
class RecordingEngineControl final : public EngineControl {
 public:
  explicit RecordingEngineControl(CallLog& log) : log_(log) {}
  void closeDatabase() override { log_.push_back("close databases"); }
  void reloadDatabase() override { log_.push_back("reopen databases"); }
  void cleanDatabaseCache() override { log_.push_back("database caches emptied"); }
  void reloadTranslator() override { log_.push_back("new translator"); }
  void resetInputStrategy() override { log_.push_back("new strategy"); }
  void cleanCache() override { log_.push_back("composition ended"); }
  bool databaseReady() const override { return ready; }
  // Logs even when the value stays the same, so setting true twice leaves two "ready" lines.
  void setDatabaseReady(bool value) override {
    ready = value;
    log_.push_back(value ? "ready" : "not ready");
  }
  void warmUp() override { log_.push_back("warm-up"); }

  // Public, so that a test can set or read the state without adding a log line.
  bool ready = true;

 private:
  CallLog& log_;
};

// Models a tap that is either installed or not, and whose installation succeeds at every attempt.
class FakeEventTap final : public EventTap {
 public:
  explicit FakeEventTap(CallLog& log) : log_(log) {}
  bool isWorking() const override { return installed; }
  bool install() override {
    // Counts repeated calls too: installing twice without a removal gives installs 2 and two log
    // lines.
    ++installs;
    installed = true;
    log_.push_back("tap installed");
    return true;
  }
  void remove() override {
    // A removal with nothing installed stays out of the log, so install, remove, remove leaves a
    // single "tap removed".
    if (installed) log_.push_back("tap removed");
    installed = false;
  }

  bool installed = false;
  int installs = 0;

 private:
  CallLog& log_;
};

class RecordingUpdater final : public Updater {
 public:
  explicit RecordingUpdater(CallLog& log) : log_(log) {}
  void checkForUpdates() override { log_.push_back("update check"); }

 private:
  CallLog& log_;
};

// Keeps the jobs it is given until the test runs them.
class ManualExecutor final : public Executor {
 public:
  void execute(Job job) override {
    MutexLock hold(mu_);
    jobs_.push_back(std::move(job));
  }
  // Runs the jobs on the calling thread, oldest first, and returns how many ran. The queue is
  // checked anew after each job, so work queued by a job runs in the same call: two jobs, the
  // first of which queues a third, give 3. An empty queue gives 0.
  size_t runAll() {
    size_t ran = 0;
    for (;;) {
      Job job;
      {
        // The lock covers only taking the job out. The job itself runs after the release, so that
        // it can call execute without meeting a lock held by this loop.
        MutexLock hold(mu_);
        if (jobs_.empty()) return ran;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      ++ran;
    }
  }

 private:
  Mutex mu_;
  std::deque<Job> jobs_ GUARDED_BY(mu_);
};

// Senders leave when the test says.
class FakeSenderWatch final : public SenderWatch {
 public:
  // One callback is kept per sender: watching the same sender again replaces the earlier callback.
  void watch(const std::string& sender, std::function<void()> gone) override { watched[sender] = std::move(gone); }
  void unwatch(const std::string& sender) override { watched.erase(sender); }
  // Plays the departure of a sender; a name that is not watched is ignored.
  void leave(const std::string& sender) {
    auto it = watched.find(sender);
    if (it == watched.end()) return;
    // The callback is moved out and its entry erased before the call, so that it may watch or
    // unwatch the same sender without destroying the function being run. It also means that a
    // second leave does nothing unless the sender was watched again.
    auto gone = std::move(it->second);
    watched.erase(it);
    gone();
  }

  std::map<std::string, std::function<void()>> watched;
};

}  // namespace zanvo::shell::testing

#endif  // ZANVO_ZANVOMAC3_SHELL_TESTING_RECORDING_SHELL_H_
