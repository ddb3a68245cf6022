// PassedKeyOrder on a manual clock: what a commit waiting behind a passed
// key waits for, in fields that type the key as given and in fields that do
// not (overwrite, a length limit, upper-casing, inline completion, a filter
// that refuses it).

#include "platform/ibus/passed_key_order.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imhost/manual_main_queue.h"

namespace zanvo::ibus {
namespace {

using namespace std::chrono_literals;
using TextState = PassedKeyOrder::TextState;

class PassedKeyOrderTest : public ::testing::Test {
 protected:
  // A commit of `text` (ordered), recorded as it runs; with `units`, what
  // it types at the caret.
  PassedKeyOrder::Signal commit(const std::string& text, std::u16string units = {}) {
    PassedKeyOrder::Signal signal{[this, text] { sent_.push_back("commit " + text); }, true, {}, nullptr};
    if (!units.empty()) {
      signal.effect = [units](TextState& state) {
        state.text.insert(static_cast<size_t>(state.caret), units);
        state.caret = state.anchor = state.caret + static_cast<int64_t>(units.size());
      };
    }
    return signal;
  }
  PassedKeyOrder::Signal preedit(const std::string& text) {
    return {[this, text] { sent_.push_back("preedit " + text); }, false, {}, nullptr};
  }
  PassedKeyOrder::Signal key(const std::string& name, std::u16string types) {
    return {[this, name] { sent_.push_back("key " + name); }, true, std::move(types), nullptr};
  }

  ManualMainQueue queue_;
  ScopedMainQueue installed_{queue_};
  PassedKeyOrder order_;
  std::vector<std::string> sent_;
};

// The field reports its text after the passed key "1" in its own way: any
// change but one our own signals make shows the field has acted on the
// key, and what waits goes then, not at the limit; keys and preedits sent
// meanwhile follow in order.
TEST_F(PassedKeyOrderTest, AnyChangeOfTheFieldAfterTheKeyEndsTheWait) {
  const struct {
    const char* field;
    TextState before;
    TextState after;  // with "1" acted on
  } cases[] = {
      {"inserts", {u"abc", 0, 0}, {u"1abc", 1, 1}},
      {"overwrites", {u"abc", 0, 0}, {u"1bc", 1, 1}},
      {"upper-cases", {u"", 0, 0}, {u"A", 1, 1}},
      {"completes inline", {u"", 0, 0}, {u"12345", 5, 5}},
      {"completes, the completion selected", {u"", 0, 0}, {u"12345", 1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    PassedKeyOrder order;
    sent_.clear();
    order.report(c.before.text, c.before.caret, c.before.anchor);
    order.keyPassed(c.field == std::string("upper-cases") ? u"a" : u"1");
    order.send(commit("你"));
    order.send(key("2", u"2"));
    order.send(preedit("h"));
    EXPECT_TRUE(sent_.empty());
    order.report(c.after.text, c.after.caret, c.after.anchor);
    EXPECT_EQ(sent_, (std::vector<std::string>{"commit 你", "key 2"}));
    // The preedit waits behind the key sent from among them, and goes as
    // the field acts on it.
    order.report(c.after.text + u"你2", c.after.caret + 2, c.after.caret + 2);
    EXPECT_EQ(sent_, (std::vector<std::string>{"commit 你", "key 2", "preedit h"}));
    EXPECT_EQ(order.keysOnTheirWay(), 0u);
  }
}

// The field's report of a commit sent before the key (GTK reports after
// each commit) comes after the key passed: it is no sign of the key.
TEST_F(PassedKeyOrderTest, TheReportOfOurOwnCommitIsNoSignOfTheKey) {
  order_.report(u"xy", 1, 1);
  order_.send(commit("你", u"你"));
  order_.keyPassed(u"2");
  order_.send(commit("好", u"好"));
  // Typed over what followed the caret, as in overwrite mode.
  order_.report(u"x你", 2, 2);
  EXPECT_EQ(sent_, std::vector<std::string>{"commit 你"});
  EXPECT_EQ(order_.keysOnTheirWay(), 1u);
  order_.report(u"x你2", 3, 3);
  EXPECT_EQ(sent_, (std::vector<std::string>{"commit 你", "commit 好"}));
  // Its own report in turn, and the next key's.
  order_.keyPassed(u"3");
  order_.report(u"x你2好", 4, 4);
  EXPECT_EQ(order_.keysOnTheirWay(), 1u);
  order_.report(u"x你2好3", 5, 5);
  EXPECT_EQ(order_.keysOnTheirWay(), 0u);
}

// Several keys typed as given show in one report; a change that is not
// that lets the first arrive only.
TEST_F(PassedKeyOrderTest, OneReportOfSeveralKeysLetsThemAllArriveOnlyAsTyped) {
  order_.report(u"x", 1, 1);
  order_.keyPassed(u"1");
  order_.keyPassed(u"2");
  order_.report(u"x12", 3, 3);
  EXPECT_EQ(order_.keysOnTheirWay(), 0u);
  order_.keyPassed(u"3");
  order_.keyPassed(u"4");
  order_.report(u"x12 3", 5, 5);
  EXPECT_EQ(order_.keysOnTheirWay(), 1u);
}

// A field that reports only its caret: each signal of ours run takes one
// caret report, the next shows the caret key; one of ours the field never
// showed apart is forgotten the limit after it ran, and what waits never
// waits longer than the limit.
TEST_F(PassedKeyOrderTest, WhereOnlyTheCaretIsReportedEachOfOurSignalsTakesOneReport) {
  order_.send(preedit("n"));
  order_.send(commit("a"));
  order_.caretKeyPassed();
  order_.send(commit("b"));
  order_.caretReported();
  order_.caretReported();
  EXPECT_EQ(sent_, (std::vector<std::string>{"preedit n", "commit a"}));
  order_.caretReported();
  EXPECT_EQ(sent_, (std::vector<std::string>{"preedit n", "commit a", "commit b"}));

  // "commit b" is shown with the key's report, not apart.
  queue_.advance(PassedKeyOrder::kLimit);
  order_.caretKeyPassed();
  order_.send(commit("c"));
  order_.caretReported();
  EXPECT_EQ(sent_.back(), "commit c");

  // The key shows nothing (a Left at the start).
  order_.caretReported();  // "commit c"
  order_.caretKeyPassed();
  order_.send(commit("d"));
  queue_.advance(PassedKeyOrder::kLimit - 1ms);
  EXPECT_EQ(sent_.back(), "commit c");
  queue_.advance(1ms);
  EXPECT_EQ(sent_.back(), "commit d");
}

// A context that said nothing while signals waited the limit is taken not
// to report: its passed keys are not waited for, but a key sent among the
// signals still is, the limit at most (chromium's caret stalls so).
TEST_F(PassedKeyOrderTest, AKeySentIsWaitedForAlsoWhereTheContextFellSilent) {
  order_.send(commit("a"));
  order_.caretKeyPassed();
  order_.send(commit("b"));
  PassedKeyOrder::Signal sent = key("1", {});
  sent.movesCaret = true;
  order_.send(std::move(sent));
  order_.send(commit("c"));
  queue_.advance(PassedKeyOrder::kLimit);
  EXPECT_EQ(sent_, (std::vector<std::string>{"commit a", "commit b", "key 1"}));
  order_.caretKeyPassed();  // silent: not waited for
  order_.caretReported();   // "commit b"
  order_.caretReported();   // the key sent
  EXPECT_EQ(sent_.back(), "commit c");
}

// Nothing waiting is dropped: a key the field refuses (or a full field)
// shows nothing, and the limit sends what waits in order; a context that
// leaves and comes back gets it all.
TEST_F(PassedKeyOrderTest, WhatWaitsIsNeverDropped) {
  order_.report(u"abc", 3, 3);
  order_.keyPassed(u"1");
  order_.send(commit("a"));
  order_.send(preedit("b"));
  order_.send(key("c", u"c"));
  order_.send(commit("d"));
  // Its report of something else, the text unchanged.
  order_.report(u"abc", 3, 3);
  EXPECT_TRUE(sent_.empty());
  queue_.advance(PassedKeyOrder::kLimit);
  EXPECT_EQ(sent_, (std::vector<std::string>{"commit a", "preedit b", "key c"}));
  order_.suspend();
  queue_.advance(PassedKeyOrder::kLimit * 3);
  EXPECT_EQ(sent_.size(), 3u);
  order_.flush();
  EXPECT_EQ(sent_, (std::vector<std::string>{"commit a", "preedit b", "key c", "commit d"}));
}

}  // namespace
}  // namespace zanvo::ibus
