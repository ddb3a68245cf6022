// PlanReloadWatch: whether the input method put an applied double-pinyin
// scheme in force. The input method answers every "needReloadPlan" with
// "planReloaded" {"plan", "error", "request"} on the reply channel; the
// watch takes the first answer that carries the request number expect()
// gave (answers to earlier commands, and a second input method's later
// answer, change nothing) and judges it:
//   inForce    no error, and the plan is the one expected (or not named)
//   notRead    the input method could not use the scheme's file: "error"
//              says why; the scheme in force stayed
//   otherPlan  the input method read another plan from the settings (the
//              save of the new one did not reach it)
//   noAnswer   nothing came within the wait (kTimeout unless given): no
//              input method runs, or it is stuck or slow
// After the wait the watch keeps listening: the answer that comes later
// (a loaded machine) is judged the same way and handed on with `late` set,
// so that the user learns what is true in place of "no answer".
// Call expect() before the command is posted, and send its number with the
// command: an input method in the same process answers while the post runs.
//
// Thread-safety: main thread (the bus delivers there).
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_PLAN_RELOAD_WATCH_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_PLAN_RELOAD_WATCH_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/command_bus.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

class PlanReloadWatch {
 public:
  static constexpr auto kTimeout = std::chrono::milliseconds(3000);

  enum class Outcome { inForce, notRead, otherPlan, noAnswer };
  struct Answer {
    Outcome outcome = Outcome::noAnswer;
    std::string plan;   // the input method's plan, as it said
    std::string error;  // its reason, for notRead
    bool late = false;  // came after kTimeout, when noAnswer was handed on
  };
  using Done = std::function<void(const Answer&)>;

  // Subscribes to the replies at once; `wait` is how long an answer is
  // awaited before noAnswer is handed on.
  PlanReloadWatch(CommandBus& bus, MainQueue& queue, std::chrono::milliseconds wait = kTimeout);
  ~PlanReloadWatch();
  PlanReloadWatch(const PlanReloadWatch&) = delete;
  PlanReloadWatch& operator=(const PlanReloadWatch&) = delete;

  // Waits for the answer about `plan` to the command that carries the
  // number returned; `done` runs once with the answer, or after the wait
  // with noAnswer and then once more if the answer comes later. A wait
  // under way (a late answer still awaited included) is dropped unanswered.
  int64_t expect(std::string plan, Done done);
  // Drops the wait under way; its `done` does not run again.
  void cancel();
  // Until the answer, or the wait's end without one.
  bool waiting() const;

 private:
  struct State;

  MainQueue& queue_;
  const std::chrono::milliseconds wait_;
  // Shared with the bus's handler, which outlives the watch.
  std::shared_ptr<State> state_;
};

// What the user is told when the input method did not put scheme `name` in
// force (any outcome but inForce): the alert's message and informative text,
// with the cause and what to do.
struct SchemeWarning {
  std::string message;
  std::string informative;
};
SchemeWarning schemeNotInForce(const std::string& name, const PlanReloadWatch::Answer& answer);
// What the user is told when a late answer says scheme `name` is in force.
SchemeWarning schemeInForceAtLast(const std::string& name);

// The topic (AlertSpec::topic) of every alert about the input method's
// answer to a scheme: a late answer's alert replaces the "no answer" one.
inline constexpr const char* kSchemeAnswerTopic = "planReloaded";

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_PLAN_RELOAD_WATCH_H_
