#include "engine/inputstrategy/lookup_parts.h"

#include <utility>

namespace zanvo {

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
      if (auto answer = slot.task.getFor(waitLimit_)) answers[i] = std::move(*answer);
    } catch (...) {
      // The group's wait below rethrows the first failure once all have ended.
    }
  }
  group_.wait();
  parts_.clear();
  return answers;
}

}  // namespace zanvo
