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
  void playSystemSound(const std::string& name) override { log_.push_back("sound " + name); }
  void beep() override { log_.push_back("beep"); }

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

// Records each event and hands it to the tracker behind it.
class RecordingTracker final : public ModifierTracker {
 public:
  RecordingTracker(CallLog& log, ModifierTracker& next) : log_(log), next_(next) {}
  void modifierFlagsHandler(const KeyEvent& event, bool fromKeyEvent) override {
    log_.push_back(std::string("tracker ") + (fromKeyEvent ? "key " : "tap ") + event.describe());
    next_.modifierFlagsHandler(event, fromKeyEvent);
  }
  void ensureEventTap() override {
    log_.push_back("event tap");
    next_.ensureEventTap();
  }

 private:
  CallLog& log_;
  ModifierTracker& next_;
};

// Records each window key it is asked about; applies the rules behind it
// unless the test gives every rule's answer.
class RecordingWindowKeys final : public WindowKeys {
 public:
  RecordingWindowKeys(CallLog& log, WindowKeys& rules) : log_(log), rules_(rules) {}
  std::optional<bool> pageKey(ZanvoController& controller, const KeyEvent& event) override {
    log_.push_back("page key " + std::to_string(event.keyCode()));
    return answer ? *answer : rules_.pageKey(controller, event);
  }
  std::optional<bool> punctuationKey(ZanvoController& controller, const KeyEvent& event,
                                     const std::string& c) override {
    log_.push_back("window punctuation " + c);
    return answer ? *answer : rules_.punctuationKey(controller, event, c);
  }
  std::optional<bool> digitKey(ZanvoController& controller, const KeyEvent& event, const std::string& digit) override {
    log_.push_back("digit " + digit);
    return answer ? *answer : rules_.digitKey(controller, event, digit);
  }
  std::optional<bool> arrowKey(ZanvoController& controller, const KeyEvent& event) override {
    log_.push_back("arrow " + std::to_string(event.keyCode()));
    return answer ? *answer : rules_.arrowKey(controller, event);
  }

  // What every rule answers (none inside: no rule applies); unset: the rules
  // decide.
  std::optional<std::optional<bool>> answer;

 private:
  CallLog& log_;
  WindowKeys& rules_;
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
