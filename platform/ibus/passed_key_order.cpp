#include "platform/ibus/passed_key_order.h"

#include <algorithm>
#include <utility>

namespace zanvo::ibus {

PassedKeyOrder::~PassedKeyOrder() { limit_.cancel(); }

void PassedKeyOrder::keyPassed(std::u16string text) {
  if (text.empty() || silent_) return;
  onTheirWay_.push_back(Key{std::move(text), mainQueue().now()});
}

void PassedKeyOrder::report(const std::u16string& text, int64_t caret, int64_t anchor) {
  reported_ = true;
  silent_ = false;
  if (!onTheirWay_.empty()) {
    // The module types each key at the caret, over the selection, and
    // reports at once: the last report with the keys typed, first first.
    // The daemon passes on no empty first report.
    const Report last = last_.value_or(Report{});
    const int64_t size = static_cast<int64_t>(last.text.size());
    const int64_t from = std::clamp<int64_t>(std::min(last.caret, last.anchor), 0, size);
    const int64_t to = std::clamp<int64_t>(std::max(last.caret, last.anchor), from, size);
    std::u16string typed;
    size_t arrived = 0;
    for (size_t n = 0; n < onTheirWay_.size(); ++n) {
      typed += onTheirWay_[n].text;
      const std::u16string expected =
          last.text.substr(0, static_cast<size_t>(from)) + typed + last.text.substr(static_cast<size_t>(to));
      if (text == expected && caret == from + static_cast<int64_t>(typed.size())) arrived = n + 1;
    }
    onTheirWay_.erase(onTheirWay_.begin(), onTheirWay_.begin() + static_cast<std::ptrdiff_t>(arrived));
  }
  last_ = Report{text, caret, anchor};
  release();
}

void PassedKeyOrder::send(Signal signal) {
  if (waiting_.empty() && signal.ordered) dropStaleKeys();
  if (waiting_.empty() && (!signal.ordered || onTheirWay_.empty())) {
    signal.run();
    keyPassed(std::move(signal.types));
    return;
  }
  waiting_.push_back(std::move(signal));
  if (waiting_.size() == 1) armLimit();
}

void PassedKeyOrder::suspend() {
  onTheirWay_.clear();
  limit_.cancel();
}

void PassedKeyOrder::flush() {
  onTheirWay_.clear();
  while (!waiting_.empty()) {
    Signal next = std::move(waiting_.front());
    waiting_.pop_front();
    next.run();
  }
  limit_.cancel();
}

void PassedKeyOrder::dropStaleKeys() {
  const MainQueue::TimePoint now = mainQueue().now();
  while (!onTheirWay_.empty() && now - onTheirWay_.front().passed >= kLimit) onTheirWay_.pop_front();
}

void PassedKeyOrder::release() {
  bool sent = false;
  while (!waiting_.empty() && onTheirWay_.empty()) {
    Signal next = std::move(waiting_.front());
    waiting_.pop_front();
    next.run();
    keyPassed(std::move(next.types));
    sent = true;
  }
  if (!sent) return;
  limit_.cancel();
  // What still waits waits for a key sent from among them: a new limit.
  if (!waiting_.empty()) armLimit();
}

void PassedKeyOrder::armLimit() {
  limit_.cancel();
  reported_ = false;
  limit_ = mainQueue().postAfter(kLimit, [this] {
    // Nothing reported all along: the context does not report its text
    // (its toolkit answers no request for it), and will not show keys.
    if (!reported_) silent_ = true;
    onTheirWay_.clear();
    release();
  });
}

}  // namespace zanvo::ibus
