// PassedKeyOrder: keeps what the engine sends one input context behind the
// keys it passed back to a module that queues them. GTK 3's module puts such
// a key at the end of its program's event queue, behind keys typed after
// it, but applies our commits the moment they come: a commit sent after the
// key could reach the text before it ("hell你好o"). The key itself must still
// reach the program as a key (its key handlers, a web page's key events).
//
//   keyPassed(text)    a key that types `text` went back to the module: it
//                      is on its way until a report of the context's text
//                      shows it typed (the module types such a key and
//                      reports its text at once)
//   report(...)        each report of the context's text: the keys on their
//                      way that it shows typed, in order, have arrived
//   send(signal)       runs it now, unless it must not overtake keys on
//                      their way (a commit, a deletion, a key) while there
//                      are some, or signals wait already: then it waits, in
//                      order, until those keys have arrived, or kLimit has
//                      passed since it began to wait (a program whose key
//                      handler took the key types nothing and reports
//                      nothing). A key among the waiting signals that
//                      types text is on its way once sent: the signals
//                      after it wait for it in turn.
//   suspend()          forgets the keys on their way and keeps what waits,
//                      unsent, until flush() (the engine left the context:
//                      the daemon gives it to the next context before it
//                      tells us, so anything sent now would reach that one)
//   flush()            sends what waits now and forgets the keys on their
//                      way (the engine serves the context again: it has
//                      handled what it had queued)
//
// Keys passed more than kLimit ago no longer hold anything back. A context
// that reported nothing while signals waited the whole kLimit is taken not
// to report: its keys are not waited for until it reports.
//
// Thread-safety: main thread only (its limit runs on the main queue).
#ifndef ZANVO_PLATFORM_IBUS_PASSED_KEY_ORDER_H_
#define ZANVO_PLATFORM_IBUS_PASSED_KEY_ORDER_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/imhost/main_queue.h"

namespace zanvo::ibus {

class PassedKeyOrder {
 public:
  static constexpr std::chrono::milliseconds kLimit{300};

  struct Signal {
    std::function<void()> run;
    // Whether it must not overtake a key on its way.
    bool ordered = false;
    // A key it sends that types this text (UTF-16): on its way once sent.
    std::u16string types;
  };

  PassedKeyOrder() = default;
  ~PassedKeyOrder();
  PassedKeyOrder(const PassedKeyOrder&) = delete;
  PassedKeyOrder& operator=(const PassedKeyOrder&) = delete;

  void keyPassed(std::u16string text);
  // The context's text (UTF-16) and its caret and anchor, as reported.
  void report(const std::u16string& text, int64_t caret, int64_t anchor);
  void send(Signal signal);
  void suspend();
  void flush();

  // Whether signals wait: a key passed now would overtake them.
  bool holding() const { return !waiting_.empty(); }
  // Keys on their way (for tests).
  size_t keysOnTheirWay() const { return onTheirWay_.size(); }

 private:
  struct Key {
    std::u16string text;
    MainQueue::TimePoint passed;
  };
  struct Report {
    std::u16string text;
    int64_t caret = 0;
    int64_t anchor = 0;
  };

  void dropStaleKeys();
  // Sends waiting signals while no key is on its way.
  void release();
  // The waiting signals go, whatever is on its way, kLimit from now.
  void armLimit();

  std::deque<Key> onTheirWay_;
  std::deque<Signal> waiting_;
  std::optional<Report> last_;
  JobHandle limit_;
  // A report came since the limit was last set.
  bool reported_ = false;
  bool silent_ = false;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_PASSED_KEY_ORDER_H_
