#include "ZanvoMac3Setting/cloudui/sheet_ref.h"

#include <algorithm>
#include <cmath>

namespace zanvo::setting {

namespace {

void showState(const SheetRef::Resolve& resolve, const tables::ProgressState& state) {
  tables::ProgressSheet* target = resolve ? resolve() : nullptr;
  if (!target) return;
  tables::ProgressSink& sink = target->progress();
  sink.setMaximum(state.maximum);
  sink.setValue(state.value);
  sink.setText(state.text);
}

}  // namespace

SheetRef::SheetRef(MainQueue& queue, Resolve resolve)
    : resolve_(std::move(resolve)),
      main_(queue),
      progress_(std::make_shared<tables::CoalescedProgress>(
          main_, [resolve = resolve_](const tables::ProgressState& state) { showState(resolve, state); })) {}

// Reports still queued go with the ref: their sheet's owner holds the ref.
SheetRef::~SheetRef() = default;

void SheetRef::present() {
  if (auto* target = sheet()) target->present();
}

void SheetRef::dismiss() {
  if (auto* target = sheet()) target->dismiss();
}

void SheetRef::enableDone() {
  if (auto* target = sheet()) target->enableDone();
}

void SheetRef::showFraction(double fraction) {
  // The completed unit count of a progress of 100 units, cut to a whole one.
  const double units = std::floor(std::clamp(fraction, 0.0, 1.0) * 100);
  progress_->setMaximum(100);
  progress_->setValue(units);
}

}  // namespace zanvo::setting
