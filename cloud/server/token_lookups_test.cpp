// Token lookups: a full line gives way by the one rule, a free worker serves
// the holder with the fewest running, and lookups run off the caller's
// thread.
#include "cloud/server/token_lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace zanvo {
namespace {

// Lookups that note their name where they end up.
struct Names {
  std::vector<std::string> ran;
  std::vector<std::string> gaveWay;
  // Both callbacks keep a pointer to this Names, so it must stay in place until they have run.
  TokenLookup lookup(const std::string& name) {
    return TokenLookup{[this, name] { ran.push_back(name); }, [this, name] { gaveWay.push_back(name); }};
  }
};

// Does for a bare line what TokenLookups::add() does: tells the displaced. A refused newcomer is
// not noted in gaveWay, so refusals expect an empty list.
bool add(LookupLine& line, Names& names, const std::string& holder, const std::string& name) {
  std::vector<TokenLookup> displaced;
  const bool added = line.add(holder, names.lookup(name), displaced);
  for (auto& lookup : displaced) lookup.gaveWay();
  return added;
}

// Leaves out finished(), so the holder counts as running until the test says otherwise. An empty
// line gives "-".
std::string runNext(LookupLine& line, Names& names) {
  auto next = line.next();
  if (!next) return "-";
  next->second.run();
  return names.ran.back();
}

// Each case fills the line to its capacity of 4, then adds one more. In the fourth, a arrived as 0
// and 3, b as 1 and 2: both have two waiting, but a's newest is the later one, so a2 goes.
TEST(LookupLineTest, AFullLineTakesFromTheHolderWaitingTheMost) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // holder, name
    std::string holder;
    bool added;
    std::vector<std::string> gaveWay;
  };
  const std::vector<Case> cases = {
      {"a newcomer of a lighter holder displaces the heaviest's newest",
       {{"a", "a1"}, {"a", "a2"}, {"a", "a3"}, {"b", "b1"}}, "c", true, {"a3"}},
      {"one of the heaviest holder is the one refused",
       {{"a", "a1"}, {"a", "a2"}, {"b", "b1"}, {"b", "b2"}}, "a", false, {}},
      {"a holder waiting as many as the most gives way itself",
       {{"a", "a1"}, {"a", "a2"}, {"b", "b1"}, {"b", "b2"}}, "b", false, {}},
      {"among equals the holder whose newest came last gives way",
       {{"a", "a1"}, {"b", "b1"}, {"b", "b2"}, {"a", "a2"}}, "c", true, {"a2"}},
      {"one holder alone fills the line: its newcomer is refused", {{"a", "1"}, {"a", "2"}, {"a", "3"}, {"a", "4"}},
       "a", false, {}},
  };
  for (const Case& c : cases) {
    LookupLine line(4);
    Names names;
    for (const auto& [holder, name] : c.before) ASSERT_TRUE(add(line, names, holder, name)) << c.what;
    EXPECT_EQ(add(line, names, c.holder, "new"), c.added) << c.what;
    EXPECT_EQ(names.gaveWay, c.gaveWay) << c.what;
    // The count stays at 4 either way: a newcomer let in replaces one that left, a refused one
    // changes nothing.
    EXPECT_EQ(line.waiting(), 4u) << c.what;
  }
}

// The starts are numbered a1 1, b1 2, c1 3, and with one running each the lowest, a's, wins. The
// finished() calls between the steps then change the running counts that the next choice rests on.
TEST(LookupLineTest, TheHolderWithTheFewestRunningGoesNextOldestFirst) {
  LookupLine line(16);
  Names names;
  for (const char* name : {"a1", "a2", "a3", "a4"}) add(line, names, "a", name);
  EXPECT_EQ(runNext(line, names), "a1");
  add(line, names, "b", "b1");
  add(line, names, "b", "b2");
  add(line, names, "c", "c1");
  // a has one running: b and c have none, b's came first.
  EXPECT_EQ(runNext(line, names), "b1");
  EXPECT_EQ(runNext(line, names), "c1");
  // Each holder has one running now: a's last began longest ago.
  EXPECT_EQ(runNext(line, names), "a2");
  line.finished("b");
  EXPECT_EQ(runNext(line, names), "b2") << "b has none running again";
  EXPECT_EQ(line.running("a"), 2);
  line.finished("a");
  line.finished("a");
  line.finished("b");
  line.finished("c");
  // With everything finished, b and c have no entry left and a alone still has lookups waiting.
  EXPECT_EQ(runNext(line, names), "a3");
  EXPECT_EQ(runNext(line, names), "a4");
  EXPECT_EQ(runNext(line, names), "-");
  line.finished("a");
  line.finished("a");
  EXPECT_EQ(line.running("a"), 0);
  EXPECT_EQ(line.waiting(), 0u);
}

// One connection (one running at a time): holders take turns, whoever
// came first.
TEST(LookupLineTest, OnOneConnectionHoldersTakeTurns) {
  LookupLine line(16);
  Names names;
  for (const char* name : {"a1", "a2", "a3", "a4"}) add(line, names, "a", name);
  add(line, names, "b", "b1");
  add(line, names, "b", "b2");
  add(line, names, "c", "c1");
  std::vector<std::string> order;
  for (;;) {
    auto next = line.next();
    if (!next) break;
    next->second.run();
    order.push_back(names.ran.back());
    // Finishing at once leaves nobody running at the next choice, so the last start decides. After
    // a1, b1 and c1 the starts are a 1 and b 2, so a2 goes, then b2, as a's last start is now 4.
    line.finished(next->first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "a4"}));
}

// With the one worker held by a crowd's lookup, the crowd's others wait
// behind a later holder's one lookup; what the crowd displaced is told so.
TEST(TokenLookupsTest, ALaterHoldersLookupRunsBeforeTheCrowdsOnAWorkerThread) {
  Mutex mu;
  CondVar changed;
  bool release = false;
  bool holding = false;
  std::vector<std::string> order;
  std::vector<std::string> gaveWay;
  // This is the id of the test's own thread, which no lookup may run on.
  const auto worker = std::this_thread::get_id();
  bool offCallersThread = true;
  // The callbacks capture the locals above by reference and use them under mu, since the worker
  // writes what the test reads. A holding lookup gives mu up while it waits, so the test can go
  // on.
  auto lookup = [&](const std::string& name, bool hold = false) {
    return TokenLookup{[&, name, hold] {
                         MutexLock lock(mu);
                         if (std::this_thread::get_id() == worker) offCallersThread = false;
                         order.push_back(name);
                         changed.notifyAll();
                         if (!hold) return;
                         holding = true;
                         changed.notifyAll();
                         while (!release) changed.wait(mu);
                       },
                       [&, name] {
                         MutexLock lock(mu);
                         gaveWay.push_back(name);
                       }};
  };
  {
    TokenLookups lookups(1, 4);
    ASSERT_TRUE(lookups.add("crowd", lookup("crowd0", true)));
    {
      // Until crowd0 is running it may still be in line, and would take one of the four places
      // counted on below.
      MutexLock lock(mu);
      while (!holding) changed.wait(mu);
    }
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(lookups.add("crowd", lookup("crowd" + std::to_string(i))));
    EXPECT_FALSE(lookups.add("crowd", lookup("crowd5"))) << "the crowd's newcomer gives way in a full line";
    // The crowd has four waiting and user none, so the crowd's newest, crowd4, leaves. Its gaveWay
    // runs on this thread before add() returns, so the check below needs no wait.
    EXPECT_TRUE(lookups.add("user", lookup("user1"))) << "a lighter holder's newcomer takes the crowd's place";
    EXPECT_EQ(lookups.waiting(), 4u);
    {
      MutexLock lock(mu);
      EXPECT_EQ(gaveWay, std::vector<std::string>{"crowd4"});
      release = true;
      changed.notifyAll();
    }
    // The destructor drops lookups still waiting, so all five must have started before the block
    // ends. This lock is declared after lookups and so is released first, which lets the worker
    // end and be joined.
    MutexLock lock(mu);
    while (order.size() < 5) changed.wait(mu);
  }
  // The worker has been joined, so these are read without the lock.
  EXPECT_TRUE(offCallersThread);
  // When crowd0 ends nobody is running; user has had no start yet and goes ahead of crowd1, though
  // it came later.
  EXPECT_EQ(order, (std::vector<std::string>{"crowd0", "user1", "crowd1", "crowd2", "crowd3"}));
}

}  // namespace
}  // namespace zanvo
