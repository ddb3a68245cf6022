// The bridge against a real IBus daemon of the test's own (under
// dbus-run-session): this process serves the engine with recording
// controllers; zanvo_ibus_client, another process, is the application.
#include <ibus.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "platform/ibus/ibus_client.h"
#include "platform/ibus/ibus_component.h"
#include "platform/ibus/ibus_server.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/ibus/testing/recording_controller.h"

namespace zanvo::ibus {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::IBusClientProcess;
using testing::PrivateIBusDaemon;
using testing::RecordingController;
using testing::RecordingLog;
using testing::runLoopUntil;

constexpr const char* kProgram = "com.qerdo.inputmethod.ZanvoMac3";
// IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT
constexpr int kCaps = 1 | 8 | 32;
constexpr int kLookupTableCap = 4;
constexpr int kSurroundingCap = 32;
constexpr double kScreenHeight = 1080;

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDaemon({emptyComponents_.path().string()})); }

  void startDaemon(std::vector<std::string> componentDirs) {
    daemon_ = std::make_unique<PrivateIBusDaemon>(std::move(componentDirs));
    std::string error;
    ASSERT_TRUE(daemon_->start(&error)) << error;
  }

  IBusServer::Options options() {
    IBusServer::Options o;
    o.mode = IBusServer::Mode::SelfRegistered;
    o.exec = "/bin/false";
    o.version = "0.1";
    o.primaryHeight = [] { return kScreenHeight; };
    o.focusedProgramName = [this] { return focusedProgram_; };
    o.daemonLost = [this] { ++lost_; };
    o.engineEnabled = [this](bool enabled) { enabled_.push_back(enabled); };
    o.console = [this](const std::string& line) { console_.push_back(line); };
    o.passedKeyLimit = passedKeyLimit_;
    return o;
  }

  void startServer() {
    std::string error;
    server_ = IBusServer::start("test", kProgram, RecordingController::factory(log_), options(), &error);
    ASSERT_NE(server_, nullptr) << error;
    server_->setPanelListener(&log_);
  }

  // A client with a context named `name` on our engine, focused. The first
  // sets the engine; IBus moves it on to a context that gets the focus.
  void startClient(IBusClientProcess& client, const std::string& name, int caps = kCaps, bool setEngine = true) {
    ASSERT_TRUE(client.start()) << client.transcript() << daemonState();
    ASSERT_TRUE(client.run("context " + name + " " + std::to_string(caps))) << client.transcript();
    // The daemon changes the engine of a focused context only.
    ASSERT_TRUE(client.run("focus-in")) << client.transcript();
    ASSERT_TRUE(client.run(setEngine ? "engine zanvo" : "engine?")) << client.transcript();
    ASSERT_THAT(client.events(), Contains("engine zanvo")) << client.transcript();
    // Asked for as the engine attaches; the signal may come after the
    // engine's answer.
    if (caps & kSurroundingCap) {
      ASSERT_TRUE(client.waitFor("require-surrounding")) << client.transcript();
    }
  }

  // Whether the daemon still runs, and what it said, for a failure message.
  std::string daemonState() {
    return std::string(daemon_->running() ? "\nthe daemon runs" : "\nthe daemon has ended") + "; its output:\n" +
           daemon_->output() + "\nthe server's console:\n" + ::testing::PrintToString(console_) +
           "\ndaemon lost: " + std::to_string(lost_);
  }

  // Waits until the latest activation is `line`.
  bool activated(const std::string& line) {
    return runLoopUntil([&] {
      const auto activations = log_.starting("activate");
      return !activations.empty() && activations.back() == line;
    });
  }

  // The latest "state" line the controller logged (F6).
  std::string lastState() {
    const auto states = log_.starting("state");
    return states.empty() ? std::string() : states.back();
  }

  bool logged(const std::string& line) {
    return runLoopUntil([&] { return log_.contains(line); });
  }

  // What the server's controllers and callbacks write to: declared first,
  // so the server (which ends its controllers as it goes) goes before them,
  // and before the daemon.
  RecordingLog log_;
  std::string focusedProgram_ = "zanvo-fallback";
  std::chrono::milliseconds passedKeyLimit_ = PassedKeyOrder::kLimit;
  std::vector<std::string> console_;
  int lost_ = 0;
  std::vector<bool> enabled_;
  zanvo::testing::ScratchDir emptyComponents_;
  std::unique_ptr<PrivateIBusDaemon> daemon_;
  std::unique_ptr<IBusServer> server_;
};

TEST_F(BridgeTest, FocusKeysAndTheClientsState) {
  startServer();
  IBusClientProcess client;
  startClient(client, "gtk3-im:zanvo-probe");
  ASSERT_TRUE(logged("activate zanvo-probe"));

  ASSERT_TRUE(client.run("cursor 100 200 2 20"));
  ASSERT_TRUE(client.run("surrounding 2 2 前文after"));
  ASSERT_TRUE(client.run("content-type 8 0"));  // IBUS_INPUT_PURPOSE_PASSWORD
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_TRUE(log_.contains("state program=zanvo-probe password=1 caret=100,860,2,20 before=前文"))
      << ::testing::PrintToString(log_.lines) << client.transcript();

  // Press and release reach the controller; the preedit and the commit
  // reach the client.
  size_t from = log_.lines.size();
  const size_t events = client.mark();
  ASSERT_TRUE(client.run("type a "));
  EXPECT_THAT(log_.starting("down", from), ElementsAre("down 0 0x0", "down 49 0x0"));
  EXPECT_THAT(log_.starting("up", from), ElementsAre("up 0 0x0", "up 49 0x0"));
  EXPECT_THAT(client.events(events), ElementsAre("preedit 1 1 a", "key a 1 1", "preedit 0 0 ", "commit a", "key   1 1"));

  // A PIN field is a password field too; a free one is not.
  ASSERT_TRUE(client.run("content-type 9 0"));
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_THAT(lastState(), HasSubstr("password=1"));
  ASSERT_TRUE(client.run("content-type 0 0"));
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_THAT(lastState(), HasSubstr("password=0"));

  // A client that knows no caret reports (0, 0), which stays (0, 0).
  ASSERT_TRUE(client.run("cursor 0 0 0 0"));
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_THAT(lastState(), HasSubstr("caret=0,0,0,0"));

  from = log_.lines.size();
  ASSERT_TRUE(client.run("focus-out"));
  EXPECT_TRUE(logged("deactivate"));
  // The surrounding text was asked for once. lines() reads what arrived and
  // may grow the list: one call, or end() may belong to a moved list.
  const std::vector<std::string>& lines = client.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "require-surrounding"), 1);
}

TEST_F(BridgeTest, SynthesisedKeysAndDeletionsReachTheClient) {
  startServer();
  IBusClientProcess client;
  startClient(client, "gtk3-im:zanvo-probe");
  ASSERT_TRUE(client.run("surrounding 3 3 ab字"));
  // The daemon asks for the text again at focus-in and as the engine is
  // enabled, and such a request may come late: not what is checked here.
  auto sent = [&](size_t from) {
    std::vector<std::string> events = client.events(from);
    std::erase(events, "require-surrounding");
    return events;
  };

  size_t from = client.mark();
  ASSERT_TRUE(client.run("key F5"));
  // The daemon marks forwarded keys (IBUS_FORWARD_MASK) so that the
  // application's input module lets them pass.
  EXPECT_THAT(sent(from), ElementsAre("forward BackSpace 14 0x2000000", "forward BackSpace 14 0x42000000",
                                               "key F5 1 1"));

  from = client.mark();
  ASSERT_TRUE(client.run("key F7"));
  EXPECT_THAT(sent(from), ElementsAre("delete-surrounding -1 1", "key F7 1 1"));
  // The bridge's copy of the text follows at once.
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_THAT(lastState(), HasSubstr(" before=ab"));

  // So does a commit, before the application reports its text again.
  ASSERT_TRUE(client.run("type xy "));
  ASSERT_TRUE(client.run("key F6"));
  EXPECT_THAT(lastState(), HasSubstr(" before=abxy"));
}

TEST_F(BridgeTest, TheProgramNameComesFromTheFocusIdElseTheFocusedWindow) {
  startServer();
  const struct {
    const char* context;
    const char* fallback;
    const char* name;
  } cases[] = {
      {"gtk3-im:gedit", "xterm", "gedit"},
      {"gtk4-im:org.gnome.TextEditor", "xterm", "org.gnome.TextEditor"},
      {"QIBusInputContext", "kwrite", "kwrite"},
      {"gtk3-im:", "kwrite", "kwrite"},
      {"QIBusInputContext", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context + std::string(" ") + c.fallback);
    focusedProgram_ = c.fallback;
    IBusClientProcess client;
    startClient(client, c.context);
    ASSERT_TRUE(client.run("key F6"));
    EXPECT_THAT(lastState(), HasSubstr(std::string("state program=") + c.name + " ")) << c.context;
  }
  EXPECT_EQ(IBusClient::programNameFromFocusId("gtk3-im:gedit"), "gedit");
  EXPECT_EQ(IBusClient::programNameFromFocusId("gtk-im:gedit"), "");
  EXPECT_EQ(IBusClient::programNameFromFocusId("xim"), "");
}

// A context that ends the composition itself (a reset: a click in its text;
// the focus moving on) keeps the typed letters once: the test's client,
// like modules that do not commit their preedit themselves, has the daemon
// commit it; Qt's module commits its own before it resets us and gets
// nothing more from us, and drops it as its window loses the focus.
TEST_F(BridgeTest, AContextThatEndsTheCompositionKeepsTheTypedLettersOnce) {
  startServer();
  const struct {
    const char* context;
    const char* ending;
    int commits;  // of "ni" that the test's client sees
    bool kept;    // the controller commits the composition (not sending it)
  } cases[] = {
      {"gtk3-im:zanvo-probe", "reset", 1, true},
      {"gtk3-im:zanvo-probe", "focus-out", 1, true},
      {"QIBusInputContext", "reset", 0, true},
      {"QIBusInputContext", "focus-out", 0, false},
  };
  for (const auto& c : cases) {
    IBusClientProcess client;
    startClient(client, c.context);
    ASSERT_TRUE(client.run("type ni"));
    const size_t from = client.mark();
    const size_t logged = log_.lines.size();
    ASSERT_TRUE(client.run(c.ending));
    if (std::string(c.ending) == "focus-out") {
      ASSERT_TRUE(client.run("focus-in"));
    }
    // What the ending made us send comes before the next key's commit.
    ASSERT_TRUE(client.run("type a "));
    ASSERT_TRUE(client.waitFor("commit a", from)) << client.transcript();
    const std::vector<std::string> events = client.events(from);
    EXPECT_EQ(std::count(events.begin(), events.end(), "commit ni"), c.commits)
        << c.context << " " << c.ending << "\n"
        << client.transcript();
    const std::vector<std::string> since(log_.lines.begin() + static_cast<std::ptrdiff_t>(logged), log_.lines.end());
    EXPECT_EQ(std::count(since.begin(), since.end(), "commit composition"), c.kept ? 1 : 0)
        << c.context << " " << c.ending;
  }
}

// A click into another program: its context may focus in before the one
// with the composition focuses out, and the daemon then moves the engine
// straight on, clearing the first context's preedit without committing it.
// The composition belongs to the first context: it arrives there once (when
// the context next has the engine and still lacks it), never in the second.
// Each case on a new daemon: an empty first field's report is then never
// passed on, as in a program's first field.
TEST_F(BridgeTest, ACompositionLeftByAFocusRaceArrivesOnceInItsOwnContext) {
  const struct {
    const char* name;
    const char* firstText;  // the first field's text before the composition
    bool reversed;          // the second focuses in before the first focuses out
    bool moduleKept;        // the first's module committed the preedit itself
    bool saidFirst;         // and reported its text so before the focus moved
  } cases[] = {
      {"in order", "前", false, false, false},
      {"reversed, the preedit cleared first", "前", true, false, false},
      {"reversed, the module kept it first", "前", true, true, false},
      {"reversed, the module kept it and said so first", "前", true, true, true},
      {"reversed, an empty field, the preedit cleared first", "", true, false, false},
      {"reversed, an empty field, the module kept it first", "", true, true, false},
      {"reversed, an empty field, the module kept it and said so first", "", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    ASSERT_NO_FATAL_FAILURE(startDaemon({emptyComponents_.path().string()}));
    startServer();
    const std::string firstText = c.firstText;
    const std::string caret = std::to_string(g_utf8_strlen(firstText.c_str(), -1));
    IBusClientProcess first;
    startClient(first, "gtk3-im:first");
    ASSERT_TRUE(first.run("surrounding " + caret + " " + caret + " " + firstText));
    ASSERT_TRUE(first.run("type ni"));
    // A module that kept the preedit has it in its text. GTK's says so as
    // it commits it, before its focus-out, which the second program's
    // focus-in may overtake at the daemon.
    const std::string kept = std::to_string(g_utf8_strlen(firstText.c_str(), -1) + 2);
    const std::string keptReport = "surrounding " + kept + " " + kept + " " + firstText + "ni";
    if (c.saidFirst) ASSERT_TRUE(first.run(keptReport));
    IBusClientProcess second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.run("context QIBusInputContext " + std::to_string(kCaps)));
    const size_t firstFrom = first.mark();
    // Each focus call is through at the daemon once a call after it on the
    // same connection has its answer ("engine?").
    const size_t secondAsked = second.mark();
    if (c.reversed) {
      ASSERT_TRUE(second.run("focus-in") && second.run("engine?"));
      ASSERT_TRUE(first.run("focus-out") && first.run("engine?"));
    } else {
      ASSERT_TRUE(first.run("focus-out") && first.run("engine?"));
      ASSERT_TRUE(second.run("focus-in") && second.run("engine?"));
    }
    ASSERT_THAT(second.events(secondAsked), Contains("engine zanvo")) << second.transcript();
    // The second field has a text of its own, as the engine asks.
    ASSERT_TRUE(second.run("surrounding 1 1 后"));
    if (c.moduleKept && !c.saidFirst) ASSERT_TRUE(first.run(keptReport));
    const size_t secondFrom = second.mark();
    ASSERT_TRUE(second.run("type a "));
    ASSERT_TRUE(second.waitFor("commit a", secondFrom)) << second.transcript();
    // Back in the first: it says what its text is as the engine asks, and
    // whatever was owed comes before a word typed after that.
    ASSERT_TRUE(second.run("focus-out"));
    const size_t back = first.mark();
    ASSERT_TRUE(first.run("focus-in"));
    ASSERT_TRUE(first.waitFor("require-surrounding", back)) << first.transcript();
    ASSERT_TRUE(first.run("type b "));
    ASSERT_TRUE(first.waitFor("commit b", firstFrom)) << first.transcript();
    const std::vector<std::string> toFirst = first.events(firstFrom);
    const std::vector<std::string> toSecond = second.events(secondFrom);
    EXPECT_EQ(std::count(toFirst.begin(), toFirst.end(), "commit ni"), c.moduleKept ? 0 : 1)
        << first.transcript() << second.transcript();
    EXPECT_THAT(toSecond, ::testing::Not(Contains("commit ni"))) << second.transcript();
  }
}

// Keys we send wait, in a module that queues them behind its program's
// events (GTK's), until it resets us: its text fields do once such a key
// has moved their caret. A key down is waited for, and only once. Qt's
// module hands them on at once: nothing waits.
TEST_F(BridgeTest, SentKeysArriveWhenAModuleThatQueuesThemResetsUs) {
  startServer();
  for (const auto& [context, queues] : {std::pair{"gtk3-im:zanvo-probe", true}, {"QIBusInputContext", false}}) {
    IBusClientProcess client;
    startClient(client, context);
    size_t from = log_.lines.size();
    ASSERT_TRUE(client.run("reset"));
    ASSERT_TRUE(client.run("key F5"));  // BackSpace, down and up
    ASSERT_TRUE(client.run("reset"));
    ASSERT_TRUE(client.run("reset"));
    ASSERT_TRUE(client.run("key F6"));  // the log has caught up
    const std::vector<std::string> since(log_.lines.begin() + static_cast<std::ptrdiff_t>(from), log_.lines.end());
    EXPECT_EQ(std::count(since.begin(), since.end(), "sent keys arrived"), queues ? 1 : 0) << context;
  }
}

// A key passed back to a module that queues such keys (GTK's) is on its
// way until the context reports its text with the key typed: a commit made
// after it waits until then, and a key passed meanwhile goes after the
// commit, still as a key. Qt's module hands passed keys on at once, and a
// context that does not report its text could not show the key arrived:
// there the commit goes at once.
TEST_F(BridgeTest, ACommitAfterAPassedKeyWaitsUntilTheContextHasTypedIt) {
  startServer();
  struct Case {
    const char* context;
    int caps;
    bool waits;
  };
  for (const Case& c : {Case{"gtk3-im:zanvo-probe", kCaps, true}, Case{"QIBusInputContext", kCaps, false},
                        Case{"gtk3-im:zanvo-probe", kCaps & ~kSurroundingCap, false}}) {
    SCOPED_TRACE(std::string(c.context) + " caps " + std::to_string(c.caps));
    IBusClientProcess client;
    startClient(client, c.context, c.caps);
    // The daemon passes on no empty first report: the text is empty.
    if (c.caps & kSurroundingCap) {
      ASSERT_TRUE(client.run("surrounding 0 0 "));
    }
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("key A"));  // the controller lets it pass
    ASSERT_THAT(client.events(from), Contains("key A 0 0")) << client.transcript();
    // The signals for a key arrive before its answer: a commit that does
    // not wait is here once Space is answered.
    ASSERT_TRUE(client.run("type ni "));
    const auto commitAt = [&] {
      const std::vector<std::string> events = client.events(from);
      return std::find(events.begin(), events.end(), "commit ni") - events.begin();
    };
    const auto forwardAt = [&] {
      const std::vector<std::string> events = client.events(from);
      return std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("forward B "); }) -
             events.begin();
    };
    const std::ptrdiff_t none = static_cast<std::ptrdiff_t>(client.events(from).size());
    if (!c.waits) {
      EXPECT_LT(commitAt(), none) << client.transcript();
      continue;
    }
    EXPECT_EQ(commitAt(), none) << client.transcript();
    ASSERT_TRUE(client.run("key B"));
    EXPECT_THAT(client.events(from), Contains("key B 1 1")) << "B passed ahead of the commit";
    EXPECT_EQ(forwardAt(), static_cast<std::ptrdiff_t>(client.events(from).size())) << client.transcript();
    // The context has typed A.
    ASSERT_TRUE(client.run("surrounding 1 1 A"));
    ASSERT_TRUE(client.waitFor("commit ni", from)) << client.transcript();
    ASSERT_TRUE(client.waitFor([](const std::string& e) { return e.starts_with("forward B "); }, from))
        << client.transcript();
    EXPECT_LT(commitAt(), forwardAt()) << client.transcript();
  }
}

// What GTK's module does within milliseconds, step by step: a commit after
// a passed key waits for it also when the report of an earlier commit of
// ours comes late (before any other report, or completed inline, the caret
// at the end of the completion, which may be taken back), after a caret
// key until the field resets us as the key acts, and after BackSpace until
// it reports the shorter text; a reset that comes before the field reported
// our commit (GTK's text view deleting a character in overwrite mode), or
// any the field did not end the composition with, does not end it. The limit is long: what waits does so
// however slow the machine.
TEST_F(BridgeTest, WhatWaitsForAPassedKeyWaitsUntilTheFieldShowsThatKey) {
  passedKeyLimit_ = std::chrono::minutes(2);
  startServer();
  const struct {
    const char* name;
    std::vector<std::string> steps;
    const char* waits;
    std::vector<std::string> shows;
  } rows[] = {
      {"our commit reported late, before any other report",
       {"type ni ", "key A", "type b ", "surrounding 2 2 ni"},
       "commit b",
       {"surrounding 3 3 niA"}},
      {"our commit reported completed inline",
       {"surrounding 1 1 x", "type ni ", "key A", "type b ", "surrounding 7 7 xnicomp"},
       "commit b",
       {"surrounding 4 4 xniA"}},
      {"our commit completed inline, then the completion taken back",
       {"surrounding 1 1 x", "type ni ", "surrounding 7 7 xnicomp", "key A", "type b ", "surrounding 3 3 xni"},
       "commit b",
       {"surrounding 4 4 xniA"}},
      {"a caret key", {"surrounding 2 2 yz", "key Left", "type b "}, "commit b", {"reset"}},
      {"BackSpace", {"surrounding 2 2 yz", "key BackSpace", "type b "}, "commit b", {"surrounding 1 1 y"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    IBusClientProcess client;
    startClient(client, "gtk3-im:zanvo-probe");
    const size_t from = client.mark();
    for (const std::string& step : row.steps) ASSERT_TRUE(client.run(step)) << client.transcript();
    // A signal sent before a key's answer arrives before it.
    ASSERT_TRUE(client.run("key F6")) << client.transcript();
    EXPECT_THAT(client.events(from), ::testing::Not(Contains(row.waits))) << client.transcript();
    for (const std::string& step : row.shows) ASSERT_TRUE(client.run(step)) << client.transcript();
    ASSERT_TRUE(client.waitFor(row.waits, from)) << client.transcript();
    const std::vector<std::string> events = client.events(from);
    EXPECT_EQ(std::count(events.begin(), events.end(), row.waits), 1) << client.transcript();
  }

  // The field resets us with the letters not in its text: it did not end
  // the composition (GTK's module does so only for a click, reporting the
  // letters first).
  const struct {
    const char* name;
    std::vector<std::string> steps;
  } resets[] = {
      {"a reset before the field reported our commit", {"surrounding 0 0 uvw", "type ni ", "type wo"}},
      {"a reset from the field's own editing", {"surrounding 1 1 q", "type wo"}},
  };
  for (const auto& reset : resets) {
    SCOPED_TRACE(reset.name);
    IBusClientProcess client;
    startClient(client, "gtk3-im:zanvo-probe");
    for (const std::string& step : reset.steps) ASSERT_TRUE(client.run(step)) << client.transcript();
    const size_t from = log_.lines.size();
    ASSERT_TRUE(client.run("reset"));
    ASSERT_TRUE(client.run("key F6"));  // the log has caught up
    const std::vector<std::string> since(log_.lines.begin() + static_cast<std::ptrdiff_t>(from), log_.lines.end());
    EXPECT_THAT(since, ::testing::Not(Contains("commit composition"))) << client.transcript();
  }
}

// GTK's module drops the surrounding-text capability where its program
// answers no request for the text (chromium's fields) and reports only the
// caret: a commit or a preedit after a caret key or an editing key
// (BackSpace, Return) passed back waits until the caret has moved once more
// than our own signals (each preedit, commit) moved it. A key that types is
// not waited for (chromium types it in its order), but for one passed while
// signals wait: sent after them, it is. The limit is long: what waits does
// so however slow the machine.
TEST_F(BridgeTest, WhereOnlyTheCaretIsReportedACommitWaitsUntilItShowsThePassedKey) {
  passedKeyLimit_ = std::chrono::minutes(2);
  startServer();
  const struct {
    const char* name;
    std::vector<std::string> steps;
    int keysWaitedFor;
    std::string waits = "commit b";
  } rows[] = {
      {"a caret key, our preedit after it", {"key Left", "type b "}, 1},
      {"a caret key, our commit before it reported late", {"type ni ", "key Left", "type b "}, 1},
      {"End after Left", {"type ni ", "key Left", "key End", "type b "}, 2},
      {"BackSpace", {"type ni ", "key BackSpace", "type b "}, 1},
      {"Return", {"type ni ", "key Return", "type b "}, 1},
      {"BackSpace, then a preedit", {"type ni ", "key BackSpace", "type b"}, 1, "preedit 1 1 b"},
      {"a key that types", {"type ni ", "key A", "type b "}, 0},
      {"a digit passed while a commit waits", {"type ni ", "key Left", "type b ", "key 1", "type c "}, 2, "commit c"},
      {"a capital passed while a commit waits, Shift before it",
       {"type ni ", "key Left", "type b ", "key A", "type c "},
       2,
       "commit c"},
  };
  const auto shownByField = [](const std::string& e) {
    return e.starts_with("preedit ") || e.starts_with("commit ") || e.starts_with("delete-surrounding ");
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    IBusClientProcess client;
    startClient(client, "gtk3-im:chromium", kCaps & ~kSurroundingCap);
    int x = 100;
    const auto moveCaret = [&] { return client.run("cursor " + std::to_string(x += 8) + " 200 1 16"); };
    ASSERT_TRUE(moveCaret());
    const size_t from = client.mark();
    for (const std::string& step : row.steps) ASSERT_TRUE(client.run(step)) << client.transcript();
    // A signal sent before a key's answer arrives before it.
    ASSERT_TRUE(client.run("key F6")) << client.transcript();
    std::vector<std::string> events = client.events(from);
    if (row.keysWaitedFor == 0) {
      EXPECT_THAT(events, Contains(row.waits)) << client.transcript();
      continue;
    }
    ASSERT_THAT(events, ::testing::Not(Contains(row.waits))) << client.transcript();
    // The field shows each of ours sent so far, then the next key; a key
    // shown lets what waited for it go.
    std::ptrdiff_t shown = 0;
    for (int key = 0; key < row.keysWaitedFor; ++key) {
      ASSERT_TRUE(client.run("key F6")) << client.transcript();
      events = client.events(from);
      EXPECT_THAT(events, ::testing::Not(Contains(row.waits))) << client.transcript();
      for (const auto ours = std::count_if(events.begin(), events.end(), shownByField); shown < ours; ++shown) {
        ASSERT_TRUE(moveCaret()) << client.transcript();
      }
      ASSERT_TRUE(moveCaret()) << client.transcript();
    }
    ASSERT_TRUE(client.waitFor(row.waits, from)) << client.transcript();
    events = client.events(from);
    EXPECT_EQ(std::count(events.begin(), events.end(), row.waits), 1) << client.transcript();
  }
}

// The daemon tells the engine a context lost the focus once it has given
// the engine to the next one (the daemon's own context, or another
// program's when its focus-in came first): a commit still waiting behind a
// passed key then would reach that one. It waits until its own context has
// the engine again, and the typed preedit it ended is not committed by the
// daemon as well.
TEST_F(BridgeTest, ACommitWaitingAsTheFocusMovesReachesItsOwnContextLater) {
  // The commit still waits as the focus moves however slow the machine:
  // released by the limit meanwhile, it would go to whichever context the
  // daemon gave the engine to at that moment.
  passedKeyLimit_ = std::chrono::minutes(2);
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "the second focuses in first" : "in order");
    server_.reset();
    ASSERT_NO_FATAL_FAILURE(startDaemon({emptyComponents_.path().string()}));
    startServer();
    IBusClientProcess first;
    startClient(first, "gtk3-im:first");
    ASSERT_TRUE(first.run("surrounding 0 0 "));
    const size_t firstFrom = first.mark();
    ASSERT_TRUE(first.run("key A"));  // passed back, not yet typed
    ASSERT_TRUE(first.run("type ni "));
    ASSERT_THAT(first.events(firstFrom), ::testing::Not(Contains("commit ni"))) << first.transcript();

    IBusClientProcess second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.run("context QIBusInputContext " + std::to_string(kCaps)));
    const size_t secondFrom = second.mark();
    const auto firstFocusesOut = [&] { return first.run("focus-out") && first.run("engine?"); };
    ASSERT_TRUE(reversed || firstFocusesOut());
    ASSERT_TRUE(second.run("focus-in") && second.run("engine?"));
    ASSERT_TRUE(!reversed || firstFocusesOut());
    ASSERT_THAT(second.events(secondFrom), Contains("engine zanvo")) << second.transcript();
    ASSERT_TRUE(second.run("type a "));
    ASSERT_TRUE(second.waitFor("commit a", secondFrom)) << second.transcript();

    // Back in the first field, which has typed A meanwhile.
    ASSERT_TRUE(second.run("focus-out"));
    const size_t back = first.mark();
    ASSERT_TRUE(first.run("focus-in"));
    ASSERT_TRUE(first.run("type b "));
    ASSERT_TRUE(first.waitFor("commit b", back)) << first.transcript();
    const std::vector<std::string> toFirst = first.events(firstFrom);
    EXPECT_EQ(std::count(toFirst.begin(), toFirst.end(), "commit ni"), 1) << first.transcript();
    const auto at = [&](const char* event) { return std::find(toFirst.begin(), toFirst.end(), event) - toFirst.begin(); };
    EXPECT_LT(at("commit ni"), at("commit b")) << first.transcript();
    EXPECT_THAT(second.events(secondFrom), ::testing::Not(Contains("commit ni"))) << second.transcript();
  }
}

TEST_F(BridgeTest, TheLookupTableGoesToTheClientOrThePanelAndThePanelAnswers) {
  startServer();
  {
    IBusClientProcess client;
    startClient(client, "gtk3-im:zanvo-probe", kCaps | kLookupTableCap);
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("key F8"));
    EXPECT_THAT(client.events(from), Contains("table 1 0 1 1=你好 2=拟好")) << client.transcript();
    ASSERT_TRUE(client.run("key F9"));
    EXPECT_THAT(client.events(from), Contains("hide-table"));
  }
  // Without the capability the daemon hands the table to the panel (GNOME
  // Shell under Wayland), whose clicks and pages come back to us.
  IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("panel"));
  ASSERT_TRUE(client.run("context gtk3-im:zanvo-probe " + std::to_string(kCaps)));
  ASSERT_TRUE(client.run("focus-in"));
  ASSERT_TRUE(client.run("engine zanvo"));
  const size_t from = client.mark();
  ASSERT_TRUE(client.run("key F8"));
  ASSERT_TRUE(client.waitFor("panel-table 1 0 1 1=你好 2=拟好", from)) << client.transcript();
  EXPECT_THAT(client.events(from), ::testing::Not(Contains(::testing::StartsWith("table "))));
  ASSERT_TRUE(client.run("panel-click 1"));
  EXPECT_TRUE(logged("panel click 1"));
  ASSERT_TRUE(client.run("panel-page-down"));
  EXPECT_TRUE(logged("panel page down"));
}

// IBus moves one engine between the contexts; each context keeps its own
// client and controller, and what a controller does reaches its own context.
TEST_F(BridgeTest, EachContextHasItsOwnController) {
  startServer();
  IBusClientProcess first;
  startClient(first, "gtk3-im:first");
  ASSERT_TRUE(first.run("focus-out"));
  IBusClientProcess second;
  startClient(second, "gtk3-im:second", kCaps, /*setEngine=*/false);
  ASSERT_TRUE(activated("activate second"));
  // The engine moved on to it: it is asked for its surrounding text too.
  EXPECT_TRUE(second.waitFor("require-surrounding")) << second.transcript();

  ASSERT_TRUE(second.run("focus-out"));
  ASSERT_TRUE(first.run("focus-in"));
  ASSERT_TRUE(activated("activate first"));
  EXPECT_GE(server_->clientCount(), 2u);
  size_t firstFrom = first.mark();
  ASSERT_TRUE(first.run("type ab"));
  EXPECT_THAT(first.events(firstFrom), Contains("preedit 2 1 ab"));

  // The focus moves on: the first controller ends its composition in the
  // first context, the second composes in the second.
  firstFrom = first.mark();
  const size_t secondFrom = second.mark();
  ASSERT_TRUE(first.run("focus-out"));
  ASSERT_TRUE(second.run("focus-in"));
  ASSERT_TRUE(second.run("type c "));
  EXPECT_THAT(second.events(secondFrom), Contains("commit c"));
  ASSERT_TRUE(first.run("engine?"));
  EXPECT_THAT(first.events(firstFrom), Contains("preedit 0 0 "));
  EXPECT_THAT(first.events(firstFrom), ::testing::Not(Contains("commit c")));
}

TEST_F(BridgeTest, SelfRegisteredItRestoresTheEngineItReplaced) {
  // The daemon's own engines too: xkb:us::eng is the one replaced.
  daemon_.reset();
  ASSERT_NO_FATAL_FAILURE(startDaemon({emptyComponents_.path().string(), "/usr/share/ibus/component"}));
  IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("context gtk3-im:zanvo-probe " + std::to_string(kCaps)));
  ASSERT_TRUE(client.run("focus-in"));
  ASSERT_TRUE(client.run("engine xkb:us::eng"));
  ASSERT_THAT(client.events(), Contains("engine xkb:us::eng")) << client.transcript();

  startServer();
  EXPECT_EQ(server_->previousEngine(), "xkb:us::eng");
  ASSERT_TRUE(runLoopUntil([&] { return !console_.empty(); }));
  EXPECT_EQ(console_.back(), "ZanvoMac3 is the IBus engine now (zanvo); to switch back: ibus engine xkb:us::eng");
  ASSERT_TRUE(client.run("global?"));
  EXPECT_THAT(client.events(), Contains("global zanvo"));
  ASSERT_TRUE(client.run("type ab "));
  EXPECT_THAT(client.events(), Contains("commit ab"));

  server_.reset();
  EXPECT_EQ(console_.back(), "restored the IBus engine xkb:us::eng");
  const size_t from = client.mark();
  ASSERT_TRUE(client.run("global?"));
  ASSERT_TRUE(client.run("engine?"));
  EXPECT_THAT(client.events(from), Contains("global xkb:us::eng")) << client.transcript() << daemon_->output();
}

// What makes modifier taps and the status item follow the input source the
// user chose.
TEST_F(BridgeTest, TheServerHearsWhenTheUserChoosesAnotherEngineAndComesBack) {
  daemon_.reset();
  ASSERT_NO_FATAL_FAILURE(startDaemon({emptyComponents_.path().string(), "/usr/share/ibus/component"}));
  startServer();
  IBusClientProcess client;
  ASSERT_NO_FATAL_FAILURE(startClient(client, "gtk3-im:zanvo-switch"));
  ASSERT_TRUE(runLoopUntil([&] { return !enabled_.empty() && enabled_.back(); }));

  ASSERT_TRUE(client.run("engine xkb:us::eng")) << client.transcript();
  EXPECT_TRUE(runLoopUntil([&] { return !enabled_.back(); })) << client.transcript();
  ASSERT_TRUE(client.run("engine zanvo")) << client.transcript();
  EXPECT_TRUE(runLoopUntil([&] { return enabled_.back(); })) << client.transcript();
}

TEST_F(BridgeTest, OneServerPerDaemonAndLosingTheDaemonIsReported) {
  // Another process serves the component already.
  IBusClientProcess other;
  ASSERT_TRUE(other.start());
  ASSERT_TRUE(other.run("own com.qerdo.inputmethod.ZanvoMac3"));
  ASSERT_THAT(other.events(), Contains("own 1"));  // IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
  std::string error;
  EXPECT_EQ(IBusServer::start("test", kProgram, RecordingController::factory(log_), options(), &error), nullptr);
  EXPECT_THAT(error, HasSubstr("another input method serves com.qerdo.inputmethod.ZanvoMac3"));
  ASSERT_TRUE(other.run("disown com.qerdo.inputmethod.ZanvoMac3"));
  server_ = IBusServer::start("test", kProgram, RecordingController::factory(log_), options(), &error);
  ASSERT_NE(server_, nullptr) << error;

  // One server per process.
  auto second = IBusServer::start("test", kProgram, RecordingController::factory(log_), options(), &error);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(error, "an IBus server runs in this process already");

  ASSERT_TRUE(daemon_->stop());
  ASSERT_TRUE(runLoopUntil([&] { return lost_ > 0; }));
  EXPECT_EQ(lost_, 1);
  EXPECT_FALSE(server_->connected());
  server_.reset();  // leaves quietly without a daemon
}

TEST(IBusServerStartTest, WithoutADaemonItSaysSo) {
  zanvo::testing::ScratchDir scratch;
  zanvo::testing::ScopedEnv address("IBUS_ADDRESS", "unix:path=" + scratch.file("none"));
  std::string error;
  auto server = IBusServer::start("test", kProgram, zanvo::testing::EchoController::make, {}, &error);
  EXPECT_EQ(server, nullptr);
  EXPECT_THAT(error, HasSubstr("no IBus daemon answers at unix:path="));
}

TEST(IBusComponentTest, TheComponentFileNamesTheInstalledProgram) {
  zanvo::testing::ScratchDir scratch;
  const std::string exec = execLine("/opt/zanvo apps/lib/zanvo/ZanvoMac3");
  EXPECT_EQ(exec, "'/opt/zanvo apps/lib/zanvo/ZanvoMac3' --ibus");
  EXPECT_EQ(execLine("/usr/lib/zanvo/ZanvoMac3"), "/usr/lib/zanvo/ZanvoMac3 --ibus");
  const std::string path = scratch.file("zanvo.xml");
  zanvo::testing::writeFile(path, componentXml(exec, "1.2", "/usr/share/zanvo/chinese.svg"));

  // As the daemon reads it.
  IBusComponent* component = ibus_component_new_from_file(path.c_str());
  ASSERT_NE(component, nullptr);
  EXPECT_STREQ(ibus_component_get_name(component), "com.qerdo.inputmethod.ZanvoMac3");
  EXPECT_STREQ(ibus_component_get_exec(component), "'/opt/zanvo apps/lib/zanvo/ZanvoMac3' --ibus");
  EXPECT_STREQ(ibus_component_get_version(component), "1.2");
  EXPECT_STREQ(ibus_component_get_homepage(component), "") << "IBus's cache stores every field";
  // The licence LICENSE grants: version 2.1 or any later one.
  EXPECT_STREQ(ibus_component_get_license(component), "LGPL-2.1-or-later");
  GList* engines = ibus_component_get_engines(component);
  ASSERT_EQ(g_list_length(engines), 1u);
  IBusEngineDesc* engine = IBUS_ENGINE_DESC(engines->data);
  EXPECT_STREQ(ibus_engine_desc_get_name(engine), "zanvo");
  EXPECT_STREQ(ibus_engine_desc_get_longname(engine), "赞沃输入法");
  EXPECT_STREQ(ibus_engine_desc_get_language(engine), "zh_CN");
  EXPECT_STREQ(ibus_engine_desc_get_layout(engine), "us");
  EXPECT_STREQ(ibus_engine_desc_get_symbol(engine), "中");
  EXPECT_STREQ(ibus_engine_desc_get_icon(engine), "/usr/share/zanvo/chinese.svg");
  EXPECT_STREQ(ibus_engine_desc_get_license(engine), "LGPL-2.1-or-later");
  g_list_free(engines);
  g_object_unref(component);
}

}  // namespace
}  // namespace zanvo::ibus
