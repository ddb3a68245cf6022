#include "tables/progress_sink.h"

#include <utility>

namespace zanvo::tables {

CoalescedProgress::CoalescedProgress(MainThread& main, Apply apply, ProgressState initial)
    : main_(main), shared_(std::make_shared<Shared>()) {
  shared_->state = std::move(initial);
  shared_->apply = std::move(apply);
}

CoalescedProgress::~CoalescedProgress() {
  MutexLock lock(shared_->mu);
  shared_->apply = nullptr;
}

template <typename Change>
void CoalescedProgress::change(Change&& f) {
  {
    MutexLock lock(shared_->mu);
    f(shared_->state);
    if (shared_->queued) return;
    shared_->queued = true;
  }
  main_.post([shared = shared_] {
    ProgressState latest;
    Apply apply;
    {
      MutexLock lock(shared->mu);
      latest = shared->state;
      shared->queued = false;
      apply = shared->apply;  // a copy: `apply` may end its own sink
    }
    if (apply) apply(latest);
  });
}

void CoalescedProgress::setValue(double value) {
  change([&](ProgressState& s) { s.value = value; });
}

void CoalescedProgress::setMaximum(double maximum) {
  change([&](ProgressState& s) { s.maximum = maximum; });
}

void CoalescedProgress::incrementBy(double delta) {
  change([&](ProgressState& s) { s.value += delta; });
}

void CoalescedProgress::setText(const std::string& text) {
  change([&](ProgressState& s) { s.text = text; });
}

ProgressState CoalescedProgress::state() const {
  MutexLock lock(shared_->mu);
  return shared_->state;
}

void observeFractionCompleted(ProgressSink& sink, const PlistValue* newValue) {
  if (!newValue) return;
  if (newValue->kind() != PlistValue::Kind::Double && newValue->kind() != PlistValue::Kind::Float) return;
  sink.setValue(*newValue->real() * 100);
}

}  // namespace zanvo::tables
