// PassedKeyOrder: keeps what the engine sends one input context behind the
// keys it passed back to a module that queues them. Such a module (GTK 3's)
// puts a passed key at the end of its program's event queue but applies
// the engine's signals the moment they come; the key itself must still
// reach the program as a key (its key handlers, a web page's key events).
//
// Contract:
//   - Every signal given to send() runs, once, in the order sent: none is
//     dropped, none overtakes another that waits.
//   - An ordered signal (a commit, a deletion, a key) does not run while a
//     key passed before it is on its way, unless the limit (kLimit unless
//     given) has passed since it began to wait. Unordered ones (a preedit)
//     wait only behind signals that wait.
//   - A key is on its way from keyPassed until the context reports its text
//     changed in any way (text, caret or anchor) but to one whose text
//     before the caret our own signals made (Signal::effect; the field may
//     type over what follows or complete it, the caret at the end of the
//     completion). Our signals reach the field before the keys passed
//     after them, so a report that may show either is taken as ours (a key
//     it showed too shows by the next report, or the limit): the module
//     types a passed key and reports at once, and the field may type it otherwise than as given
//     (over the next character, cut to a length, upper-cased, completed).
//     A report showing several keys typed as given lets them all arrive;
//     any other change lets the first, but for one that only drops what
//     followed the caret (a completion taken back): a key typed moves the
//     caret on.
//   - A key that moves the caret or the selection and types nothing (an
//     arrow, End, Control+A) is on its way until the context resets us
//     (GTK's fields do as such a key acts) or reports a change as above.
//   - A key the field takes without changing its text (a refused
//     character, a full field, a handler's command) shows nothing: what
//     waits for it goes the limit after it began to wait.
//   - A context that reported nothing while signals waited the whole limit
//     is taken not to report: its keys are not waited for until it does,
//     but for one that moves the caret sent among the signals (the limit
//     at most).
//   - A context that reports only where its caret is (a program that
//     answers no request for its text) shows a key by a change of the
//     caret that our signals do not explain: each signal the field shows
//     (a commit, a deletion, a preedit) takes one report, until the limit
//     after it ran. A field that shows several in one report makes what
//     waits wait the limit; one that shows some in none, the same. Only
//     the keys that move its caret are waited for (caretKeyPassed).
//
//   keyPassed(text)    a key that types `text` went back to the module
//   caretKeyPassed()   a key that moves the caret went back to it
//   report(...)        each report of the context's text
//   caretReported()    each change of the caret a context reports that
//                      does not report its text
//   reset()            the context reset us
//   send(signal)       runs it now or makes it wait, as above; a key among
//                      the signals that types text is on its way once run
//   suspend()          forgets the keys on their way and keeps what waits,
//                      unsent, until flush() (the engine left the context:
//                      anything sent now would reach the next context)
//   flush()            runs what waits now and forgets the keys on their way
//                      (the engine serves the context again)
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

  // A context's text (UTF-16) and its caret and anchor.
  struct TextState {
    std::u16string text;
    int64_t caret = 0;
    int64_t anchor = 0;
    bool operator==(const TextState&) const = default;
  };

  struct Signal {
    std::function<void()> run;
    // Whether it must not overtake a key on its way.
    bool ordered = false;
    // A key it sends that types this text (UTF-16): on its way once sent.
    std::u16string types;
    // What it does to the context's text (a commit, a deletion), where
    // known: a report of the text so changed is no sign of a key.
    std::function<void(TextState&)> effect = nullptr;
    // A key it sends moves the caret: on its way once sent.
    bool movesCaret = false;
    // The field may show it by moving its caret (a key's release does
    // not), where it is no key on its way.
    bool showsInField = true;
  };

  explicit PassedKeyOrder(std::chrono::milliseconds limit = kLimit) : waitLimit_(limit) {}
  ~PassedKeyOrder();
  PassedKeyOrder(const PassedKeyOrder&) = delete;
  PassedKeyOrder& operator=(const PassedKeyOrder&) = delete;

  void keyPassed(std::u16string text);
  void caretKeyPassed();
  void reset();
  // The context's text (UTF-16) and its caret and anchor, as reported.
  void report(const std::u16string& text, int64_t caret, int64_t anchor);
  void caretReported();
  void send(Signal signal);
  void suspend();
  void flush();

  // Whether signals wait: a key passed now would overtake them.
  bool holding() const { return !waiting_.empty(); }
  // Keys on their way: the context has not yet acted on them.
  size_t keysOnTheirWay() const { return onTheirWay_.size(); }
  // Signals run whose effect the context has not reported yet.
  bool ownChangesUnreported() const { return !ownStates_.empty(); }

 private:
  struct Key {
    std::u16string text;
    MainQueue::TimePoint passed;
    // It moves the caret: a reset shows it acted.
    bool caret = false;
  };
  // Own states not yet reported, at most.
  static constexpr size_t kOwnStatesKept = 32;

  // How many of the keys on their way the report `now` shows acted on.
  size_t arrivedBy(const TextState& now) const;
  // Runs a signal: its state is ours, its key on its way.
  void run(Signal& signal);
  void dropStaleKeys();
  // Sends waiting signals while no key is on its way.
  void release();
  // The waiting signals go, whatever is on its way, the limit from now.
  void armLimit();

  // How long an ordered signal waits at most.
  const std::chrono::milliseconds waitLimit_;
  std::deque<Key> onTheirWay_;
  std::deque<Signal> waiting_;
  std::optional<TextState> last_;
  // What our signals run make the context report, oldest first.
  std::deque<TextState> ownStates_;
  // When the signals ran that the context's caret reports have not shown
  // yet, oldest first.
  std::deque<MainQueue::TimePoint> ownCaretChanges_;
  JobHandle limit_;
  // A report came since the limit was last set.
  bool reported_ = false;
  bool silent_ = false;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_PASSED_KEY_ORDER_H_
