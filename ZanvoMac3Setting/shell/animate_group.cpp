/*
 * Starts one property animation for each live target and posts a single closure to the queue,
 * which stops them, writes the final values and then calls the completion.
 */
#include "ZanvoMac3Setting/shell/animate_group.h"

#include <QPropertyAnimation>

namespace zanvo::setting {

void animateGroup(MainQueue& queue, std::chrono::milliseconds duration, std::vector<AnimatedChange> changes,
                  std::function<void()> completion) {
  std::vector<QPointer<QPropertyAnimation>> animations;
  for (const AnimatedChange& change : changes) {
    // A target already gone is skipped, yet the completion still runs.
    if (!change.target) continue;
    auto* animation = new QPropertyAnimation(change.target, change.property, change.target);
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setEndValue(change.to);
    // The animation deletes itself once stopped, so the list holds it by QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    animations.emplace_back(animation);
  }
  queue.postAfter(
      duration, [changes = std::move(changes), animations = std::move(animations), completion = std::move(completion)] {
        for (const auto& animation : animations) {
          // Stopped first, so that no later animation step overwrites the final value set below.
          if (animation) animation->stop();
        }
        for (const AnimatedChange& change : changes) {
          if (change.target) change.target->setProperty(change.property.constData(), change.to);
        }
        if (completion) completion();
      });
}

}  // namespace zanvo::setting
