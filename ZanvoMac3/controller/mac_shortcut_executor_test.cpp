// The boot-line commands through TestClient on the manual clock: the keys
// they send, their pauses, and the links they open or refuse.
#include "ZanvoMac3/controller/mac_shortcut_executor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZanvoMac3/controller/boot_line_run.h"
#include "ZanvoMac3/controller/controller_test_support.h"
#include "engine/testing/gate.h"
#include "platform/desk/workspace.h"
#include "platform/testing/held_folder_turn.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ControllerTest;
using Command = ShortcutCommand;

class ExecutorTest : public ControllerTest {
 protected:
  testing::ControllerRig& begin(testing::Configure configure = {}) {
    testing::RigOptions options;
    options.decoder = false;
    auto& rig = start(std::move(configure), options);
    rig.context().executorFactory = MacShortcutExecutor::factory(
        rig.context(), {&workspace, [this] { return pasteboard; }});
    rig.client().clearLog();
    return rig;
  }
  std::shared_ptr<ShortcutExecutor> executor() {
    return rig->context().executorFactory(rig->controller().weakSelf<ZanvoController>());
  }
  // Runs one command; answers whether it was done before the clock moved.
  bool run(const ShortcutCommand& command) {
    finished = false;
    executor()->execute(command, [this] { finished = true; });
    return finished;
  }
  // The key events the client was sent.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const std::string& line : rig->client().log()) {
      if (line.starts_with("sendKey ")) out.push_back(line.substr(8));
    }
    rig->client().clearLog();
    return out;
  }

  desk::FakeWorkspace workspace;
  std::optional<std::string> pasteboard;
  bool finished = false;
};

const std::string kDown = "down 51 0x0 special";
const std::string kUp = "up 51 0x0 special";

TEST_F(ExecutorTest, DeleteThreeSendsThreePressesFiveMillisecondsApart) {
  auto& rig = begin();
  rig.client().type("ni");
  rig.client().clearLog();
  EXPECT_FALSE(run(Command::Delete{3}));
  EXPECT_THAT(keys(), ElementsAre(kDown));
  rig.queue().advance(4ms);
  EXPECT_THAT(keys(), IsEmpty());
  rig.queue().advance(1ms);
  EXPECT_THAT(keys(), ElementsAre(kUp, kDown));
  rig.queue().advance(5ms);
  EXPECT_THAT(keys(), ElementsAre(kUp, kDown));
  EXPECT_FALSE(finished);
  rig.queue().advance(5ms);
  EXPECT_THAT(keys(), ElementsAre(kUp));
  EXPECT_TRUE(finished);
  // The composition is untouched.
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
}

TEST_F(ExecutorTest, DeleteCounts) {
  struct Case {
    ShortcutCommand command;
    size_t presses;
    MainQueue::Duration lasts;
  };
  const std::vector<Case> cases = {
      {Command::Delete{0}, 0, 0ms},
      {Command::Delete{-2}, 0, 0ms},
      {Command::Delete{1}, 1, 5ms},
      // One command deletes at most 1000 characters.
      {Command::Delete{5000}, 1000, 5000ms},
      // The delay it carries is not used.
      {Command::DelayedDelete{2, 500}, 2, 20ms},
  };
  auto& rig = begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.toString());
    const auto before = rig.queue().now();
    const bool atOnce = run(c.command);
    EXPECT_EQ(atOnce, c.lasts == 0ms);
    while (!finished) rig.queue().advance(1ms);
    EXPECT_EQ(rig.queue().now() - before, c.lasts);
    const std::vector<std::string> sent = keys();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDown), static_cast<long>(c.presses));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kUp), static_cast<long>(c.presses));
  }
}

TEST_F(ExecutorTest, DeleteLastInputDeletesTheLastCommitOnce) {
  auto& rig = begin();
  rig.client().type("nihao ");
  ASSERT_EQ(rig.client().text(), "你好");
  rig.client().clearLog();
  run(Command::DeleteLastInput{});
  rig.queue().advance(10ms);
  ASSERT_TRUE(finished);
  EXPECT_THAT(keys(), ElementsAre(kDown, kUp, kDown, kUp));
  EXPECT_EQ(rig.client().text(), "");
  EXPECT_EQ(rig.engine().lastCommittedText(), "");
  EXPECT_TRUE(run(Command::DeleteLastInput{}));
  EXPECT_THAT(keys(), IsEmpty());
}

TEST_F(ExecutorTest, MoveCursorOnlyByOne) {
  auto& rig = begin();
  for (int offset : {2, -3, 0}) {
    EXPECT_TRUE(run(Command::MoveCursor{offset})) << offset;
  }
  EXPECT_THAT(keys(), IsEmpty());
  run(Command::MoveCursor{-1});
  rig.queue().advance(5ms);
  run(Command::MoveCursor{1});
  rig.queue().advance(5ms);
  EXPECT_THAT(keys(), ElementsAre("down 123 0xa00000 special", "up 123 0xa00000 special",
                                  "down 124 0xa00000 special", "up 124 0xa00000 special"));
}

TEST_F(ExecutorTest, SelectCandidateWithinTheList) {
  auto& rig = begin();
  rig.client().type("ni");
  const CodeTableList list = rig.engine().candidates();
  ASSERT_GE(list.size(), 2u);
  run(Command::SelectCandidate{static_cast<int32_t>(list.size())});
  run(Command::SelectCandidate{-1});
  EXPECT_EQ(rig.client().text(), "ni");  // still the marked keys
  run(Command::SelectCandidate{static_cast<int32_t>(list.size()) - 1});
  EXPECT_EQ(rig.client().text(), list.back()->table);
}

TEST_F(ExecutorTest, EnableQuanpinFlipsUnlessTheDatabaseIsOff) {
  auto& rig = begin();
  const bool first = rig.config().quanPin();
  run(Command::EnableQuanpin{});
  EXPECT_EQ(rig.config().quanPin(), !first);
  run(Command::EnableQuanpin{});
  EXPECT_EQ(rig.config().quanPin(), first);

  rig.config().setDisableDatabase(true);
  run(Command::EnableQuanpin{});
  EXPECT_EQ(rig.config().quanPin(), first);
}

TEST_F(ExecutorTest, ModesAndTheirHints) {
  auto& rig = begin();
  rig.calls().clear();
  run(Command::SetPuncMode{1});
  run(Command::SetPuncMode{7});  // no such style: kept
  EXPECT_EQ(rig.config().puncStyle(), 1);
  run(Command::SetPuncMode{2});
  run(Command::SetPuncMode{0});
  const bool s2t = rig.config().s2t();
  run(Command::ToggleS2T{});
  EXPECT_EQ(rig.config().s2t(), !s2t);
  run(Command::SetFourCodeMode{3});
  EXPECT_EQ(rig.config().fourCode(), 3);
  std::vector<std::string> hints;
  for (const std::string& call : rig.calls()) {
    if (call.starts_with("hint ")) hints.push_back(call);
  }
  EXPECT_THAT(hints, ElementsAre("hint 全", "hint 半", "hint 映", s2t ? "hint 简" : "hint 繁"));
  // Saved, off the key thread.
  rig.config().waitForSaves();
  EXPECT_EQ(*home.readDict("config.plist").at("FourCode").integer(), 3);
}

// A test's home goes right after its rig: a save a boot line asked for
// just before is written by then, and the settings object does not live on
// in the engine's shared state to write into a folder that is gone.
TEST_F(ExecutorTest, ASaveAskedForJustBeforeTheEndIsWrittenBeforeTheRigEnds) {
  begin();
  const std::weak_ptr<ConfigManager> settings = rig->config().weak_from_this();
  const int32_t mode = rig->config().fourCode() == 3 ? 2 : 3;
  {
    // The save waits for the folder's turn until the rig begins to end.
    testing::HeldFolderTurn turn(home.paths.dataFolder());
    ASSERT_TRUE(turn.held());
    run(Command::SetFourCodeMode{mode});
    ASSERT_TRUE(testing::eventually([&] { return turn.someoneWaits(); })) << "no save waits for the turn";
  }
  rig.reset();
  EXPECT_TRUE(settings.expired()) << "the settings object outlived the rig";
  EXPECT_EQ(home.readDict("config.plist").at("FourCode").integer(), mode) << "saved after the rig ended";
}

TEST_F(ExecutorTest, PasteInsertsTheClipboardsText) {
  auto& rig = begin();
  run(Command::Paste{});  // nothing on the clipboard, or only an image
  EXPECT_EQ(rig.client().text(), "");
  pasteboard = "粘贴的字";
  run(Command::Paste{});
  EXPECT_EQ(rig.client().text(), "粘贴的字");
}

TEST_F(ExecutorTest, LinksOpenOnlyForTheWebAndMail) {
  struct Case {
    std::string text;
    std::optional<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a b?q=1&r=2#top", "https://example.com/ab?q=1&r=2#top"},
      {"http://例子.cn/路 径", "http://例子.cn/%E8%B7%AF%E5%BE%84"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"HTTPS://EXAMPLE.COM", "https://EXAMPLE.COM"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"zanvomac3://reload/codetable", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
  };
  begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    workspace.opened.clear();
    run(Command::OpenUrl{c.text});
    if (c.opened) {
      ASSERT_EQ(workspace.opened.size(), 1u);
      EXPECT_EQ(workspace.opened[0].toString(QUrl::FullyEncoded).toStdString(),
                QUrl(QString::fromStdString(*c.opened)).toString(QUrl::FullyEncoded).toStdString());
    } else {
      EXPECT_THAT(workspace.opened, IsEmpty());
    }
  }
}

TEST_F(ExecutorTest, CommandsNeedingTheControllerDoNothingOnceItIsGone) {
  auto& rig = begin();
  auto gone = executor();
  rig.client().type("ni");
  rig.client().focusOut();
  rig.server().disconnect(rig.client());
  rig.client().clearLog();
  for (const ShortcutCommand& command :
       std::vector<ShortcutCommand>{Command::InsertText{"x"}, Command::Delete{2}, Command::CommitBufferOrFirstCandidate{},
                                    Command::ToggleEnglishMode{}, Command::Paste{}}) {
    gone->execute(command, [] {});
  }
  rig.queue().advance(20ms);
  EXPECT_THAT(keys(), IsEmpty());
  EXPECT_THAT(rig.client().log(), IsEmpty());
}

TEST_F(ExecutorTest, ALinesCommandsWaitForEachOthersKeys) {
  auto& rig = begin();
  pasteboard = "甲";
  rig.client().setText("abc");
  rig.client().clearLog();
  // ClearBuffer, MoveCursor(offset=-1), Paste.
  rig.controller().runBootLine("#光标左移#粘贴", false);
  rig.queue().runPending();
  EXPECT_THAT(keys(), IsEmpty());
  rig.queue().advance(20ms);
  EXPECT_THAT(keys(), ElementsAre("down 123 0xa00000 special"));
  rig.queue().advance(5ms);  // the key's release ends the first command
  EXPECT_THAT(keys(), ElementsAre("up 123 0xa00000 special"));
  rig.queue().advance(19ms);
  EXPECT_EQ(rig.client().text(), "abc");
  rig.queue().advance(1ms);  // 20 ms after the release
  EXPECT_EQ(rig.client().text(), "ab甲c");
}

// A client that queues the keys sent to it (GTK): the command after a caret
// move waits until the client has acted on it, or inserts where the caret
// was (abc甲); from a client that never says so, at the limit.
TEST_F(ExecutorTest, ACommandAfterSentKeysWaitsForTheClientToActOnThem) {
  auto& rig = begin();
  pasteboard = "甲";
  rig.client().setQueuesSentKeys(true);
  for (const bool delivered : {true, false}) {
    rig.client().setText("abc");
    // ClearBuffer, MoveCursor(offset=-1), Paste.
    rig.controller().runBootLine("#光标左移#粘贴", false);
    rig.queue().advance(20ms + MacShortcutExecutor::kKeyPressPause);  // the Left key, down and up
    rig.queue().advance(BootLineRun::kSentKeysLimit - 1ms);
    EXPECT_EQ(rig.client().text(), "abc") << "the paste went ahead of the caret move";
    if (delivered) {
      rig.client().deliverSentKeys();
      EXPECT_EQ(rig.client().text(), "ab甲c");
    } else {
      rig.queue().advance(1ms);
      EXPECT_EQ(rig.client().text(), "abc甲");
      rig.client().deliverSentKeys();
    }
  }
}

// Keys typed right after a boot line, before its commands had their turn on
// the main queue (the key events came first): the line's commands act
// first, so its ClearBuffer does not take the new letters with it and the
// script it switches is the one they are committed in.
TEST_F(ExecutorTest, KeysTypedBeforeALinesCommandsRanComeAfterThem) {
  auto& rig = begin();
  ASSERT_FALSE(rig.config().s2t());
  // A client whose events leave the queue alone, as when the keys arrive
  // before the queue's next turn.
  TestClient typist(rig.server(), TestClient::kDefaultProgramName);
  typist.focusIn();
  typist.type(";f");  // "#繁简切换": ClearBuffer, ToggleS2T
  typist.type("x");
  EXPECT_EQ(rig.engine().inputBuffer(), "x");
  EXPECT_TRUE(rig.config().s2t()) << "the line's commands ran before the key";
  rig.queue().advance(1s);
  EXPECT_EQ(rig.engine().inputBuffer(), "x") << "a late ClearBuffer dropped the letter";
  EXPECT_EQ(typist.markedText(), "x");

  // A line whose last command sends keys keeps its pace: the next key waits
  // until the key press has ended (in GTK the caret move would otherwise
  // land inside the key's composition).
  typist.press("Escape");
  typist.setText("ab");
  typist.type(";h");  // "《》#光标左移": ClearBuffer, InsertText(text=《》), MoveCursor(offset=-1)
  typist.type("x");
  EXPECT_EQ(typist.text(), "ab《》");
  EXPECT_EQ(rig.engine().inputBuffer(), "") << "the key did not wait for the caret move";
  rig.queue().advance(1s);
  EXPECT_EQ(typist.text(), "ab《x》");
  EXPECT_EQ(rig.engine().inputBuffer(), "x");
}

// A client that queues the keys sent to it behind its own events (GTK): the
// keys typed after a line that sent some wait until the client has acted on
// them, however long that takes, and go on at once when it has; from a
// client that never says so they go on BootLineRun::kSentKeysLimit after the
// line's last key.
TEST_F(ExecutorTest, KeysAfterALineWaitForTheClientToActOnTheKeysItSent) {
  auto& rig = begin();
  TestClient typist(rig.server(), TestClient::kDefaultProgramName);
  typist.setQueuesSentKeys(true);
  typist.focusIn();
  typist.setText("ab");
  typist.type(";h");  // "《》#光标左移": ClearBuffer, InsertText(text=《》), MoveCursor(offset=-1)
  typist.type("x");
  rig.queue().advance(MacShortcutExecutor::kKeyPressPause + BootLineRun::kSentKeysLimit - 1ms);
  EXPECT_EQ(typist.text(), "ab《》") << "the key went ahead of the caret move";
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  typist.deliverSentKeys();
  EXPECT_EQ(typist.text(), "ab《x》");
  EXPECT_EQ(rig.engine().inputBuffer(), "x");

  // Never told: the keys go on at the limit.
  typist.press("Escape");
  typist.setText("ab");
  typist.type(";h");
  typist.type("x");
  rig.queue().advance(MacShortcutExecutor::kKeyPressPause + BootLineRun::kSentKeysLimit - 1ms);
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  rig.queue().advance(1ms);
  EXPECT_EQ(rig.engine().inputBuffer(), "x");
  EXPECT_EQ(typist.markedText(), "x");
}

}  // namespace
}  // namespace zanvo
