#include "engine/inputstrategy/lookup_parts.h"

#include <utility>

namespace zanvo {
namespace {

LookupParts::LeftOutObserver& leftOutObserver() {
  static LookupParts::LeftOutObserver observer;
  return observer;
}

}  // namespace

void LookupParts::setLeftOutObserver(LeftOutObserver observer) { leftOutObserver() = std::move(observer); }

void LookupParts::start(Executor& executor, Part part) {
  parts_.push_back({group_.submit(executor, std::move(part)), {}});
}

void LookupParts::known(CodeTableList answer) { parts_.push_back({{}, std::move(answer)}); }

std::vector<CodeTableList> LookupParts::collect() {
  std::vector<CodeTableList> answers(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    Slot& slot = parts_[i];
    if (!slot.task.valid()) {
      answers[i] = std::move(slot.answer);
      continue;
    }
    try {
      if (auto answer = slot.task.getFor(waitLimit_)) {
        answers[i] = std::move(*answer);
      } else if (leftOutObserver()) {
        leftOutObserver()(i);
      }
    } catch (...) {
      // The group's wait below rethrows the first failure once all have ended.
    }
  }
  group_.wait();
  parts_.clear();
  return answers;
}

}  // namespace zanvo
