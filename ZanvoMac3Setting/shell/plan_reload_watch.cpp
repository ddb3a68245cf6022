/*
 * Matches replies from the input method to the latest request number and hands the verdict to the
 * caller's callback, then words that verdict for the user. One subscription made in the
 * constructor serves every wait; expect() and the timer only change the shared state that its
 * handler reads.
 */
#include "ZanvoMac3Setting/shell/plan_reload_watch.h"

#include <utility>

#include "config/settings_command.h"

namespace zanvo::setting {

// At most one of waiting and late is true. With both false, replies are ignored.
struct PlanReloadWatch::State {
  bool waiting = false;
  bool late = false;    // the wait passed; still listening
  int64_t request = 0;  // the number of the command waited for; 0: none yet
  std::string plan;
  Done done;
  JobHandle timer;
};

namespace {

// A missing key and a value that is not a string both read as empty.
std::string text(const PlistDict& info, const char* key) {
  auto it = info.find(key);
  const std::string* value = it == info.end() ? nullptr : it->second.string();
  return value ? *value : std::string();
}

}  // namespace

PlanReloadWatch::PlanReloadWatch(CommandBus& bus, MainQueue& queue, std::chrono::milliseconds wait)
    : queue_(queue), wait_(wait), state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  bus.subscribe(std::string(kSettingsReplyChannel), [weak](const BusMessage& message) {
    auto state = weak.lock();
    if (!state || !(state->waiting || state->late) || message.object != kPlanReloadedReply) return;
    auto request = message.userInfo.find("request");
    // After two calls of expect() the number is 2, so a reply carrying 1 is passed over and the
    // wait goes on.
    if (request == message.userInfo.end() || request->second.integer() != state->request) return;
    Answer answer;
    answer.plan = text(message.userInfo, "plan");
    answer.error = text(message.userInfo, "error");
    // An error outweighs the plan's name. Without one, expecting "a" and hearing "b" is otherPlan,
    // while an empty name counts as inForce.
    if (!answer.error.empty()) {
      answer.outcome = Outcome::notRead;
    } else if (!answer.plan.empty() && answer.plan != state->plan) {
      answer.outcome = Outcome::otherPlan;
    } else {
      answer.outcome = Outcome::inForce;
    }
    answer.late = state->late;
    state->waiting = false;
    state->late = false;
    state->timer.cancel();
    // Runs last, with the state already cleared, so the callback may call expect() again without
    // its new wait being wiped out.
    if (Done done = std::exchange(state->done, {})) done(answer);
  });
}

PlanReloadWatch::~PlanReloadWatch() { cancel(); }

// The number grows with each call and starts at 1, so no wait ever uses the initial 0.
int64_t PlanReloadWatch::expect(std::string plan, Done done) {
  cancel();
  ++state_->request;
  state_->waiting = true;
  state_->plan = std::move(plan);
  state_->done = std::move(done);
  std::weak_ptr<State> weak = state_;
  state_->timer = queue_.postAfter(wait_, [weak] {
    auto state = weak.lock();
    if (!state || !state->waiting) return;
    state->waiting = false;
    state->late = true;
    // Kept for the late answer; a copy runs now (it may start a new wait).
    if (Done done = state->done) done(Answer{});
  });
  return state_->request;
}

// The request number stays as it is; clearing both flags is what makes a reply still under way go
// unheard.
void PlanReloadWatch::cancel() {
  state_->waiting = false;
  state_->late = false;
  state_->done = {};
  state_->timer.cancel();
}

bool PlanReloadWatch::waiting() const { return state_->waiting; }

SchemeWarning schemeNotInForce(const std::string& name, const PlanReloadWatch::Answer& answer) {
  switch (answer.outcome) {
    case PlanReloadWatch::Outcome::notRead:
      return {"输入法没能载入双拼方案“" + name + "”",
              answer.error + "\n\n输入法仍按原来的方案输入。请在“编辑方案”中打开这个方案，改好后保存，或换一个方案。"};
    case PlanReloadWatch::Outcome::otherPlan:
      return {"输入法没有改用双拼方案“" + name + "”",
              "输入法从设置里读到的方案仍是“" + answer.plan +
                  "”：新的设置没能存下（比如磁盘已满）。请腾出空间后点“重新载入”。"};
    // Do not pass inForce: it would get the no-answer text below.
    case PlanReloadWatch::Outcome::noAnswer:
    case PlanReloadWatch::Outcome::inForce:
      break;
  }
  return {"输入法没有回应",
          "双拼方案“" + name +
              "”已存入设置，但输入法没有回应，可能没有在运行或正忙，现在打字还不会用这个方案。"
              "设置程序仍在等待它的回应：回应一到，这里就换成实际的结果。"
              "若一直没有回应，请在系统的输入法菜单中选择赞沃输入法，再点“重新载入”；输入法下次启动时也会用这个方案。"};
}

SchemeWarning schemeInForceAtLast(const std::string& name) {
  return {"双拼方案“" + name + "”已生效", "输入法刚刚回应（比平时晚）：现在打字已经使用双拼方案“" + name + "”。"};
}

}  // namespace zanvo::setting
