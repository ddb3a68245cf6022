#include "platform/ibus/passed_key_order.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace zanvo::ibus {

PassedKeyOrder::~PassedKeyOrder() { limit_.cancel(); }

void PassedKeyOrder::keyPassed(std::u16string text) {
  if (text.empty() || silent_) return;
  onTheirWay_.push_back(Key{std::move(text), mainQueue().now(), false});
}

void PassedKeyOrder::caretKeyPassed() {
  if (silent_) return;
  onTheirWay_.push_back(Key{{}, mainQueue().now(), true});
}

void PassedKeyOrder::reset() {
  // The field acts on its keys in order: those before the caret key have
  // acted too.
  const auto caretKey = std::find_if(onTheirWay_.begin(), onTheirWay_.end(), [](const Key& key) { return key.caret; });
  if (caretKey == onTheirWay_.end()) return;
  onTheirWay_.erase(onTheirWay_.begin(), caretKey + 1);
  release();
}

void PassedKeyOrder::report(const std::u16string& text, int64_t caret, int64_t anchor) {
  reported_ = true;
  silent_ = false;
  const TextState now{text, caret, anchor};
  // The field showing what our own signals did says nothing of the keys.
  // The text after the caret may differ: the field may type over it or
  // complete, the caret at the end of what it added (GTK's entry selects
  // it). Our signals reach the field before the keys passed after them: a
  // report that may show either is taken as ours, and a key it showed too
  // shows by the next report or the limit.
  const auto own = std::find_if(ownStates_.begin(), ownStates_.end(), [&](const TextState& state) {
    return (state.caret == now.caret || (state.caret > 0 && state.caret < now.caret)) &&
           state.caret <= static_cast<int64_t>(state.text.size()) &&
           std::u16string_view(state.text).substr(0, static_cast<size_t>(state.caret)) ==
               std::u16string_view(now.text).substr(0, static_cast<size_t>(state.caret));
  });
  if (own != ownStates_.end()) {
    ownStates_.erase(ownStates_.begin(), own + 1);
  } else {
    const size_t arrived = arrivedBy(now);
    onTheirWay_.erase(onTheirWay_.begin(), onTheirWay_.begin() + static_cast<std::ptrdiff_t>(arrived));
  }
  last_ = now;
  release();
}

void PassedKeyOrder::caretReported() {
  reported_ = true;
  silent_ = false;
  // Our signals reach the field before the keys passed after them: a
  // report is ours while one of ours is unshown. One the field never
  // showed (or showed with another) is forgotten the limit after it ran.
  const MainQueue::TimePoint now = mainQueue().now();
  while (!ownCaretChanges_.empty() && now - ownCaretChanges_.front() >= waitLimit_) ownCaretChanges_.pop_front();
  if (!ownCaretChanges_.empty()) {
    ownCaretChanges_.pop_front();
  } else if (!onTheirWay_.empty()) {
    onTheirWay_.pop_front();
  }
  release();
}

size_t PassedKeyOrder::arrivedBy(const TextState& now) const {
  // The daemon passes on no empty first report: the text before was empty.
  const TextState last = last_.value_or(TextState{});
  if (onTheirWay_.empty() || now == last) return 0;
  // The module types each key at the caret, over the selection.
  const int64_t size = static_cast<int64_t>(last.text.size());
  const int64_t from = std::clamp<int64_t>(std::min(last.caret, last.anchor), 0, size);
  const int64_t to = std::clamp<int64_t>(std::max(last.caret, last.anchor), from, size);
  std::u16string typed;
  size_t asGiven = 0;
  for (size_t n = 0; n < onTheirWay_.size(); ++n) {
    typed += onTheirWay_[n].text;
    const std::u16string expected =
        last.text.substr(0, static_cast<size_t>(from)) + typed + last.text.substr(static_cast<size_t>(to));
    if (now.text == expected && now.caret == from + static_cast<int64_t>(typed.size())) asGiven = n + 1;
  }
  if (asGiven > 0) return asGiven;
  // A key typed moves the caret on: the field dropping what followed the
  // caret (a completion taken back) shows no key.
  if (!onTheirWay_.front().caret && now.caret <= from &&
      std::u16string_view(now.text).substr(0, static_cast<size_t>(std::max<int64_t>(now.caret, 0))) ==
          std::u16string_view(last.text).substr(0, static_cast<size_t>(std::clamp<int64_t>(now.caret, 0, size)))) {
    return 0;
  }
  // Any other change: the field acted on the first key its own way.
  return 1;
}

void PassedKeyOrder::send(Signal signal) {
  if (waiting_.empty() && signal.ordered) dropStaleKeys();
  if (waiting_.empty() && (!signal.ordered || onTheirWay_.empty())) {
    run(signal);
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
    next.types.clear();
    run(next);
  }
  limit_.cancel();
}

void PassedKeyOrder::run(Signal& signal) {
  signal.run();
  if (signal.showsInField && signal.types.empty() && !signal.movesCaret) {
    ownCaretChanges_.push_back(mainQueue().now());
    if (ownCaretChanges_.size() > kOwnStatesKept) ownCaretChanges_.pop_front();
  }
  // An ordered signal runs once the keys before it have shown: the text it
  // changes is the last report's, or what our signals since made of it.
  // Before any report the text was empty (the daemon passes on no empty
  // first report).
  if (signal.effect) {
    TextState state = ownStates_.empty() ? last_.value_or(TextState{}) : ownStates_.back();
    signal.effect(state);
    ownStates_.push_back(std::move(state));
    if (ownStates_.size() > kOwnStatesKept) ownStates_.pop_front();
  }
  if (signal.movesCaret) {
    // A key we send is waited for even where the context said nothing for
    // the limit: chromium's caret stalls so, and a commit sent with the key
    // reached it first.
    onTheirWay_.push_back(Key{{}, mainQueue().now(), true});
  } else {
    keyPassed(std::move(signal.types));
  }
}

void PassedKeyOrder::dropStaleKeys() {
  const MainQueue::TimePoint now = mainQueue().now();
  while (!onTheirWay_.empty() && now - onTheirWay_.front().passed >= waitLimit_) onTheirWay_.pop_front();
}

void PassedKeyOrder::release() {
  bool sent = false;
  while (!waiting_.empty() && onTheirWay_.empty()) {
    Signal next = std::move(waiting_.front());
    waiting_.pop_front();
    run(next);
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
  limit_ = mainQueue().postAfter(waitLimit_, [this] {
    // Nothing reported all along: the context does not report its text
    // (its toolkit answers no request for it), and will not show keys.
    if (!reported_) silent_ = true;
    onTheirWay_.clear();
    release();
  });
}

}  // namespace zanvo::ibus
