#include "ZanvoMac3/indicators/touch_bar_candidates.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ZanvoMac3/candidates/candidate_bar.h"
#include "ZanvoMac3/candidates/candidate_delegate.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/candidates/voice_over_reading.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/indicators/word_tokens.h"
#include "config/base_config_manager.h"
#include "engine/database/ze_database.h"

namespace zanvo::indicators {

std::optional<std::string> MyTouchBarCell::accessibilityTitle(const BaseConfigManager& config) const {
  const QString reading = candidates::voiceOverReading(QString::fromStdString(title), config.voiceOverReadStyle(),
                                                       config.voiceOverLibVersion());
  if (reading.isEmpty()) return std::nullopt;
  return reading.toStdString();
}

const QColor& TouchBarCandidateController::unSelectedBackGroundColor() {
  static const QColor color(49, 66, 79);
  return color;
}

const QColor& TouchBarCandidateController::selectedBackGroundColor() {
  static const QColor color(79, 98, 120);
  return color;
}

const QColor& TouchBarCandidateController::backgroundColor() {
  static const QColor color(255, 255, 255, 51);
  return color;
}

const std::vector<std::string>& TouchBarCandidateController::defaultHints() {
  static const std::vector<std::string> hints = {"我", "你", "在",   "这",   "一", "不", "是", "有",
                                                 "我们", "今天", "就", "好", "他", "那", "但", "也"};
  return hints;
}

TouchBarCandidateController::TouchBarCandidateController(TouchBarCandidateServices services)
    : services_(std::move(services)) {}

void TouchBarCandidateController::showWindowCandidates() {
  if (!services_.config->touchBarSupport()) return;
  isThinking_ = false;
  entries_.clear();
  candidateCache_.clear();
  if (candidates::CandidateBar* bar = services_.activeBar ? services_.activeBar() : nullptr) {
    for (const candidates::VisibleCandidate& cell : bar->visibleCandidateCells()) {
      candidateCache_.push_back(cell.text.toStdString());
    }
  }
  // What the window shows is already converted: taken as it is.
  entries_ = candidateCache_;
  reloadData();
}

void TouchBarCandidateController::showSmartHints() {
  const BaseConfigManager& config = *services_.config;
  if (!config.touchBarSupport()) return;
  if (services_.engine && !services_.engine->inputBuffer().empty()) return;
  isThinking_ = true;

  const std::shared_ptr<ZanvoController> active = services_.state->activeController.lock();
  const std::optional<std::string> before =
      active && active->client() ? active->clientTextBeforeCursor() : std::nullopt;
  if (!before) {
    entries_ = defaultHints();
  } else if (const std::optional<std::string> key = smartHintKey(*before)) {
    entries_ = services_.smartHints ? services_.smartHints(*key) : ZEDatabase::shared().getSmartHint(*key);
  }
  relabel();
  reloadData();
}

void TouchBarCandidateController::relabel() {
  const BaseConfigManager& config = *services_.config;
  const bool note = config.s2t() && config.s2tShowS();
  candidateCache_.clear();
  for (const std::string& entry : entries_) {
    std::string label = services_.engine ? services_.engine->convertOutputScript(entry) : entry;
    if (note) label += "（" + entry + "）";
    candidateCache_.push_back(std::move(label));
  }
}

void TouchBarCandidateController::reloadData() {
  cells_.clear();
  for (const std::string& label : candidateCache_) cells_.push_back({label, unSelectedBackGroundColor()});
  ++reloads_;
  if (changed_) changed_();
}

MyTouchBarCell* TouchBarCandidateController::viewForItemAtIndex(int index) {
  if (index < 0 || index >= static_cast<int>(cells_.size())) return nullptr;
  return &cells_[static_cast<size_t>(index)];
}

desk::UpSize TouchBarCandidateController::sizeForItemAtIndex(int index) const {
  const candidates::FontSpec font{QString(), kFontSize, false};
  const double text =
      services_.measurer->measure(QString::fromStdString(candidateCache_.at(static_cast<size_t>(index))), font).width;
  const double share = kWidth / static_cast<double>(std::max(1, numberOfItems()));
  return {std::max(text + 30, share), kHeight};
}

void TouchBarCandidateController::unhighlightLast() {
  if (MyTouchBarCell* last = viewForItemAtIndex(lastHighlightIndex_)) last->background = unSelectedBackGroundColor();
}

void TouchBarCandidateController::didHighlightItemAtIndex(int index) {
  unhighlightLast();
  if (MyTouchBarCell* cell = viewForItemAtIndex(index)) cell->background = selectedBackGroundColor();
  lastHighlightIndex_ = index;
  if (candidates::CandidateBar* bar = services_.activeBar ? services_.activeBar() : nullptr) {
    bar->selectCandidate(index);
  }
  if (changed_) changed_();
}

void TouchBarCandidateController::didSelectItemAtIndex(int index) {
  if (isThinking_) {
    const std::shared_ptr<ZanvoController> active = services_.state->activeController.lock();
    if (active && active->client() && index >= 0 && index < static_cast<int>(entries_.size())) {
      active->clientInsertText(entries_[static_cast<size_t>(index)]);
      showSmartHints();
      return;
    }
  }
  if (candidates::CandidateBar* bar = services_.activeBar ? services_.activeBar() : nullptr) {
    bar->selectCandidate(index);
    bar->commitSelected();
  }
}

void TouchBarCandidateController::didFinishInteracting() {
  unhighlightLast();
  if (changed_) changed_();
}

void TouchBarCandidateController::didCancelInteracting() { didFinishInteracting(); }

}  // namespace zanvo::indicators
