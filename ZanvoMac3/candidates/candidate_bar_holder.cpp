/*
 * Keeps the bar the settings ask for and an optional temporary vertical bar, and picks the one
 * that receives each call. The constructor makes the first bar through reload.
 * setTemporaryVerticalBar acts on the flag that setAlphaIndex stored, so the flag has to be set
 * first.
 */
#include "ZanvoMac3/candidates/candidate_bar_holder.h"

#include <stdexcept>

#include "ZanvoMac3/candidates/candidates_h_controller.h"
#include "ZanvoMac3/candidates/candidates_v_controller.h"

namespace zanvo::candidates {

namespace {
// Not destroyed at exit: its windows must go before the QApplication does
// (destroyShared).
CandidateBarHolder* gShared = nullptr;
}  // namespace

CandidateBarHolder::BarFactory CandidateBarHolder::windowFactory(CandidateContext& context) {
  // The context is captured by reference and must outlive the factory.
  return [&context](BarOrientation orientation) -> std::unique_ptr<CandidateBar> {
    if (orientation == BarOrientation::kVertical) return std::make_unique<CandidatesVController>(context);
    return std::make_unique<CandidatesHController>(context);
  };
}

CandidateBarHolder::CandidateBarHolder(CandidateContext& context, BarFactory factory)
    : context_(context), factory_(factory ? std::move(factory) : windowFactory(context)) {
  reload();
}

CandidateBarHolder& CandidateBarHolder::shared() {
  if (!gShared) throw std::logic_error("CandidateBarHolder::createShared has not run");
  return *gShared;
}

CandidateBarHolder& CandidateBarHolder::createShared(CandidateContext& context, BarFactory factory) {
  // The old holder and its bars go before the new one is built; references from an earlier
  // shared() end here.
  delete gShared;
  gShared = new CandidateBarHolder(context, std::move(factory));
  return *gShared;
}

void CandidateBarHolder::destroyShared() {
  delete gShared;
  gShared = nullptr;
}

std::unique_ptr<CandidateBar> CandidateBarHolder::makeBar(BarOrientation orientation) {
  std::unique_ptr<CandidateBar> bar = factory_(orientation);
  bar->setFontSize(fontSizeFromConfig(context_.config->fontSize()));
  return bar;
}

void CandidateBarHolder::reload() {
  // The new bar is complete before the assignment destroys the old one, which ends references
  // taken from currentBar().
  currentBar_ = makeBar(context_.config->verticalCandidates() ? BarOrientation::kVertical
                                                              : BarOrientation::kHorizontal);
}

void CandidateBarHolder::setTemporaryVerticalBar() {
  if (alphaIndex_) {
    if (tmpVBar_) return;
    tmpVBar_ = factory_(BarOrientation::kVertical);
    tmpVBar_->setAlphaIndex(true);
    tmpVBar_->setFontSize(fontSizeFromConfig(context_.config->fontSize()));
  } else if (tmpVBar_) {
    tmpVBar_->hide();
    tmpVBar_.reset();
  }
}

CandidateBar& CandidateBarHolder::activeBar() {
  // Both tests count: the flag may be set before the temporary bar is made, or cleared before it
  // is dropped.
  if (alphaIndex_ && tmpVBar_) return *tmpVBar_;
  return *currentBar_;
}

}  // namespace zanvo::candidates
