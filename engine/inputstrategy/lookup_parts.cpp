#include "engine/inputstrategy/lookup_parts.h"

#include <utility>

namespace zanvo {

void LookupParts::start(Executor& executor, Part part) {
  parts_.push_back(group_.submit(executor, std::move(part)));
}

std::vector<CodeTableList> LookupParts::collect() {
  std::vector<CodeTableList> answers(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    try {
      if (auto answer = parts_[i].getFor(waitLimit_)) answers[i] = std::move(*answer);
    } catch (...) {
      // The group's wait below rethrows the first failure once all have ended.
    }
  }
  group_.wait();
  parts_.clear();
  return answers;
}

}  // namespace zanvo
