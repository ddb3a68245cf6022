// Until the input-method host layer (platform/imhost) lands: the two things
// the candidate windows need of it, as small interfaces. The host layer's
// ImClient and MainQueue replace them.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_HOST_SEAM_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_HOST_SEAM_H_

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "platform/desk/geometry.h"

namespace zanvo::candidates {

// The client whose caret the window follows: its caret rectangle in y-up
// coordinates, (0, 0) when the client does not know it.
class CaretClient {
 public:
  virtual ~CaretClient() = default;
  virtual desk::UpRect caretRect() const = 0;
};

// Jobs for the main thread, run after a delay.
class DelayQueue {
 public:
  virtual ~DelayQueue() = default;
  virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> job) = 0;
};

// The Qt event loop's timers.
class QtDelayQueue final : public DelayQueue {
 public:
  void postAfter(std::chrono::milliseconds delay, std::function<void()> job) override {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(job));
  }
};

// A clock that moves only when a test says so.
class ManualDelayQueue final : public DelayQueue {
 public:
  void postAfter(std::chrono::milliseconds delay, std::function<void()> job) override {
    jobs_.emplace(now_ + delay, std::move(job));
  }
  // Runs, in order, every job due within `delta` from now.
  void advance(std::chrono::milliseconds delta) {
    const auto until = now_ + delta;
    while (!jobs_.empty() && jobs_.begin()->first <= until) {
      auto node = jobs_.extract(jobs_.begin());
      now_ = node.key();
      node.mapped()();
    }
    now_ = until;
  }
  size_t pending() const { return jobs_.size(); }

 private:
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> jobs_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_HOST_SEAM_H_
