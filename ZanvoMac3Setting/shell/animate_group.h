// animateGroup: changes of widget properties that animate together over one
// duration, then a completion. The animation itself is drawing only; the end
// comes from the main queue: at `duration` every property takes its final
// value and the completion runs, so the order of ends is the queue's (and a
// test's manual clock's), not the animation timer's.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_ANIMATE_GROUP_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_ANIMATE_GROUP_H_

#include <chrono>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

struct AnimatedChange {
  QPointer<QObject> target;
  QByteArray property;
  QVariant to;
};

void animateGroup(MainQueue& queue, std::chrono::milliseconds duration, std::vector<AnimatedChange> changes,
                  std::function<void()> completion = {});

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_ANIMATE_GROUP_H_
