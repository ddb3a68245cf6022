#include "ZanvoMac3/indicators/mode_hint.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "config/base_config_manager.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"

namespace zanvo::indicators {

ModeHint::ModeHint(ModeHintContext context, SurfaceFactory makeSurface)
    : context_(std::move(context)), makeSurface_(std::move(makeSurface)) {}

ModeHint::~ModeHint() {
  fade_.invalidate();
  for (JobHandle& step : steps_) step.cancel();
}

void ModeHint::showHint(const std::string& text, const ImClient* client) {
  if (!surface_) surface_ = makeSurface_ ? makeSurface_() : nullptr;
  if (!surface_) return;

  if (const HintPicture* picture = hintPicture(text)) {
    surface_->setPicture(*picture, context_.isDark ? context_.isDark() : candidates::isDark());
    if (!picture->sound.empty() && context_.screenReader->isEnabled() && context_.config->enChVoiceOverSound() &&
        context_.playSound) {
      context_.playSound(picture->sound);
    }
  }

  const desk::UpPoint at = origin(client);
  surface_->place({at.x, at.y, kSize, kSize});
  surface_->setAlpha(0);
  surface_->orderFront();
  animateAlpha(1);

  ++windowChangeCount_;
  std::erase_if(steps_, [](const JobHandle& step) { return !step.isPending(); });
  steps_.push_back(context_.queue->postAfter(kVisible, [this] { fadeOut(); }));
}

desk::UpPoint ModeHint::origin(const ImClient* client) const {
  const desk::Screens& screens = *context_.screens;
  const desk::UpPoint mouse = screens.mouseLocation();
  desk::UpPoint at{mouse.x, mouse.y - 12};
  // The client's caret line; a client that gives none, or (0, 0), leaves the
  // mouse.
  if (client) {
    const std::optional<CaretRect> caret = client->caretRect();
    if (caret && !caret->atOrigin()) at = {caret->x, caret->y};
  }
  at.y -= 25;

  std::optional<desk::UpRect> screen;
  for (const desk::UpRect& frame : screens.frames()) {
    if (frame.contains(at)) {
      screen = frame;
      break;
    }
  }
  if (!screen) screen = screens.mainFrame();
  if (screen && at.y < screen->y + 5) at.y += 50;
  return at;
}

void ModeHint::fadeOut() {
  --windowChangeCount_;
  if (windowChangeCount_ != 0) return;
  if (surface_->alpha() == 0) return;
  surface_->setAlpha(1);
  surface_->orderFront();
  animateAlpha(0);
}

void ModeHint::animateAlpha(double to) {
  fade_.invalidate();
  const double from = surface_->alpha();
  const MainQueue::TimePoint start = context_.queue->now();
  fade_ = context_.queue->repeat(kFrame, [this, from, to, start] {
    const double elapsed = std::chrono::duration<double>(context_.queue->now() - start).count();
    const double t = std::min(1.0, elapsed / std::chrono::duration<double>(kFade).count());
    surface_->setAlpha(from + (to - from) * t);
    if (t >= 1.0) fade_.invalidate();
  });
}

}  // namespace zanvo::indicators
