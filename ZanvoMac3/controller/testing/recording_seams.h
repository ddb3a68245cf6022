// Recording stand-ins for the services a controller calls (controller_context.h):
// each keeps, in order, a line per call, so tests can see what the key road
// asked of the rest of the program.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_TESTING_RECORDING_SEAMS_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_TESTING_RECORDING_SEAMS_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZanvoMac3/controller/controller_context.h"

namespace zanvo::testing {

// One log shared by every recorder of a fixture.
using CallLog = std::vector<std::string>;

class RecordingSound final : public KeySound {
 public:
  explicit RecordingSound(CallLog& log) : log_(log) {}
  void playClick() override { log_.push_back("click"); }

 private:
  CallLog& log_;
};

class RecordingModeDisplay final : public ModeDisplay {
 public:
  explicit RecordingModeDisplay(CallLog& log) : log_(log) {}
  void showHint(const std::string& text, const ImClient*) override { log_.push_back("hint " + text); }
  void showMode(bool english) override { log_.push_back(english ? "status En" : "status 中"); }

 private:
  CallLog& log_;
};

class RecordingTouchBar final : public TouchBar {
 public:
  explicit RecordingTouchBar(CallLog& log) : log_(log) {}
  void setModeButtonTitle(const std::string& title) override { log_.push_back("touch bar " + title); }
  void dismiss(const ZanvoController&) override { log_.push_back("touch bar dismissed"); }

 private:
  CallLog& log_;
};

class RecordingTracker final : public ModifierTracker {
 public:
  explicit RecordingTracker(CallLog& log) : log_(log) {}
  void modifierFlagsHandler(const KeyEvent& event, bool fromKeyEvent) override {
    log_.push_back(std::string("tracker ") + (fromKeyEvent ? "key " : "tap ") + event.describe());
  }
  void ensureEventTap() override { log_.push_back("event tap"); }

 private:
  CallLog& log_;
};

// Records each window key it is asked about and applies no rule.
class RecordingWindowKeys final : public WindowKeys {
 public:
  explicit RecordingWindowKeys(CallLog& log) : log_(log) {}
  std::optional<bool> pageKey(ZanvoController&, const KeyEvent& event) override {
    log_.push_back("page key " + std::to_string(event.keyCode()));
    return answer;
  }
  std::optional<bool> punctuationKey(ZanvoController&, const KeyEvent&, const std::string& c) override {
    log_.push_back("window punctuation " + c);
    return answer;
  }
  std::optional<bool> digitKey(ZanvoController&, const KeyEvent&, const std::string& digit) override {
    log_.push_back("digit " + digit);
    return answer;
  }
  std::optional<bool> arrowKey(ZanvoController&, const KeyEvent& event) override {
    log_.push_back("arrow " + std::to_string(event.keyCode()));
    return answer;
  }

  // What every rule answers (none: no rule applies).
  std::optional<bool> answer;

 private:
  CallLog& log_;
};

// Records the commands of boot lines.
class RecordingShortcutExecutor final : public ShortcutExecutor {
 public:
  explicit RecordingShortcutExecutor(CallLog& log) : log_(log) {}
  void execute(const ShortcutCommand& command, std::function<void()> done) override {
    log_.push_back("command " + command.toString());
    done();
  }

 private:
  CallLog& log_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_TESTING_RECORDING_SEAMS_H_
