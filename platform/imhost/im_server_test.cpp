/*
 * Drives an ImServer through TestClient, with EchoController as the input method, and checks text,
 * log and controller state. The tests cover composing and committing, focus moving between
 * clients, the pairing of presses with releases, controller lifetime once a client is gone, and
 * the recognized-events mask. Delayed jobs run only when a test advances the manual queue, so
 * timing is exact. Clients are locals of each test and so are destroyed before the fixture's
 * server, which they need when they disconnect.
 */
#include "platform/imhost/im_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/test_client.h"
#include "platform/imhost/testing/echo_controller.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::EchoController;

constexpr const char* kOwnName = "com.qerdo.inputmethod.ZanvoMac3";

// Member order matters: the queue is installed before the server is made, and destruction runs
// backwards, so the server goes while the queue still exists.
class ImServerTest : public ::testing::Test {
 protected:
  ManualMainQueue queue;
  ScopedMainQueue installed{queue};
  ImServer server{"ZanvoMac_4_Connection", kOwnName, &EchoController::make};

  static EchoController& echo(TestClient& client) {
    // The cast to a reference throws std::bad_cast if the client's controller is of another type,
    // which fails the test at once.
    return dynamic_cast<EchoController&>(client.controller());
  }
};

TEST_F(ImServerTest, TheEchoControllerComposesAndCommitsThroughTheClient) {
  TestClient client(server, "org.example.Editor", &queue);
  client.setText("Hi ");
  client.focusIn();
  EXPECT_TRUE(echo(client).activated());

  EXPECT_EQ(client.type("nihao"), 5u);
  EXPECT_EQ(client.markedText(), "nihao");
  // Start 3 is the length of "Hi ", length 5 that of "nihao".
  EXPECT_EQ(client.markedRange(), (TextRange{3, 5}));
  EXPECT_EQ(client.text(), "Hi nihao");
  EXPECT_THAT(client.log(), Contains("marked \"nihao\" (3,5)"));

  EXPECT_TRUE(client.press("space"));
  // The text is unchanged because the commit replaces the marked text with the same letters, and
  // the consumed space is not typed.
  EXPECT_EQ(client.text(), "Hi nihao");
  EXPECT_EQ(client.markedText(), "");
  EXPECT_FALSE(client.markedRange().found());
  // The caret stands after the commit: 3 + 5 = 8, with nothing selected.
  EXPECT_EQ(client.selectedRange(), (TextRange{8, 0}));
  EXPECT_EQ(client.log().back(), "key up 49 0x0 \" \" -> handled");

  // An unconsumed key reaches the editor.
  EXPECT_FALSE(client.press("space"));
  EXPECT_EQ(client.text(), "Hi nihao ");

  // Leaves a composition open, so that the focus out has something to discard: "ni" must vanish
  // and not be committed.
  client.type("ni");
  client.focusOut();
  EXPECT_FALSE(echo(client).activated());
  EXPECT_EQ(client.markedText(), "");
  EXPECT_EQ(client.text(), "Hi nihao ");
}

TEST_F(ImServerTest, ThePreeditOfAnEmptyFieldIsMarkedFromZero) {
  TestClient client(server, "org.example.Editor", &queue);
  client.focusIn();
  client.type("nihao");
  // With no text before it the range starts at 0, which must still count as a found position.
  EXPECT_EQ(client.markedRange(), (TextRange{0, 5}));
  EXPECT_EQ(client.log().back(), "key up 31 0x0 \"o\" -> handled");
  EXPECT_THAT(client.log(), Contains("marked \"nihao\" (0,5)"));
  client.press("space");
  EXPECT_EQ(client.text(), "nihao");
  EXPECT_THAT(client.log(), Contains("insert \"nihao\""));
}

TEST_F(ImServerTest, EachClientHasItsOwnControllerAndFocusMovesBetweenThem) {
  TestClient first(server, "org.example.First", &queue);
  TestClient second(server, "org.example.Second", &queue);
  EXPECT_NE(&first.controller(), &second.controller());
  EXPECT_EQ(server.clientCount(), 2u);

  first.focusIn();
  first.type("ni");
  // No explicit focusOut() on the first client: the server does it, which ends the composition of
  // "ni".
  second.focusIn();  // the first is focused out first
  EXPECT_FALSE(echo(first).activated());
  EXPECT_EQ(first.markedText(), "");
  EXPECT_TRUE(echo(second).activated());
  EXPECT_EQ(server.focusedClient(), &second);
  second.type("hao ");
  // The trailing space commits the buffer and is consumed, hence "hao" without a space.
  EXPECT_EQ(second.text(), "hao");
  EXPECT_EQ(first.text(), "");
  EXPECT_EQ(echo(first).buffer(), "");

  // Focusing in twice activates once; focus out of another client does nothing.
  second.focusIn();
  // The second client has the focus, so this call must return early and leave its controller
  // active.
  first.focusOut();
  EXPECT_EQ(echo(second).activations(), 1);
  EXPECT_TRUE(echo(second).activated());
}

TEST_F(ImServerTest, AReleaseWhosePressWasConsumedIsConsumed) {
  TestClient client(server, "org.example.Editor", &queue);
  client.focusIn();
  // Key code 45 enters the server's consumed set here and leaves it at the release; "1" is
  // declined, so both of its halves go to the client.
  EXPECT_TRUE(client.keyDown("n"));
  EXPECT_TRUE(client.keyUp("n"));  // the controller passed it; the server consumes it
  EXPECT_FALSE(client.keyDown("1"));
  EXPECT_FALSE(client.keyUp("1"));
  // The controller still saw every event, ups and flag changes included.
  client.tap("Shift_L");
  std::vector<std::string> seen;
  for (const KeyEvent& e : echo(client).events()) seen.push_back(e.describe());
  // Consuming a release does not hide it from the controller. The Shift tap gives 0x20002, the
  // Shift flag 0x20000 plus the left-key bit 0x2, then 0 once released.
  EXPECT_THAT(seen, ElementsAre("down 45 0x0 \"n\"", "up 45 0x0 \"n\"", "down 18 0x0 \"1\"",
                                "up 18 0x0 \"1\"", "flags 56 0x20002", "flags 56 0x0"));
  EXPECT_EQ(server.currentModifierFlags(), 0u);
  // Shift stays down this time, so the server's latest flags keep both bits.
  client.keyDown("Shift_L");
  EXPECT_EQ(server.currentModifierFlags(), 0x20002u);
}

// The job locks its weak pointer when it runs, not when it is posted. The first run finds the
// controller and counts 1; the second is already queued when the client goes, so the lock fails
// and the count stays 1.
TEST_F(ImServerTest, AJobHoldingAControllerWeaklyDoesNothingOnceItsClientIsGone) {
  int refreshed = 0;
  auto client = std::make_unique<TestClient>(server, "org.example.Editor", &queue);
  client->focusIn();
  std::weak_ptr<EchoController> weak = echo(*client).weakSelf<EchoController>();
  auto job = [&refreshed, weak] {
    if (auto self = weak.lock()) ++refreshed;
  };
  queue.postAfter(10ms, job);
  queue.advance(10ms);
  EXPECT_EQ(refreshed, 1);

  queue.postAfter(10ms, job);
  client.reset();  // the client goes away: focus out, controller dropped
  EXPECT_EQ(server.clientCount(), 0u);
  EXPECT_EQ(server.focusedClient(), nullptr);
  queue.advance(10ms);
  EXPECT_EQ(refreshed, 1);
  // Expiry proves that the server held the last strong reference and released it.
  EXPECT_TRUE(weak.expired());
}

TEST_F(ImServerTest, AControllerKeptAliveLosesItsClient) {
  std::shared_ptr<ImController> kept;
  {
    TestClient client(server, "org.example.Editor", &queue);
    // A second owner besides the server, so the controller survives the end of the block in which
    // its client dies.
    kept = client.controller().shared_from_this();
    EXPECT_EQ(kept->client(), &client);
  }
  EXPECT_EQ(kept->client(), nullptr);
  // Only the client link is cut; the server reference stays usable because the fixture's server
  // outlives this local pointer.
  EXPECT_EQ(&kept->server(), &server);
}

TEST_F(ImServerTest, TheServerKnowsItsOwnNameAndWindowFocus) {
  EXPECT_EQ(server.programName(), kOwnName);
  EXPECT_EQ(server.connectionName(), "ZanvoMac_4_Connection");
  EXPECT_FALSE(server.ownWindowHasFocus());
  server.setOwnWindowHasFocus(true);
  EXPECT_TRUE(server.ownWindowHasFocus());
}

// A controller that takes only key downs.
class DownsOnly : public ImController {
 public:
  using ImController::ImController;
  bool handleEvent(const KeyEvent& event) override {
    ++seen;
    return event.type() == KeyEventType::KeyDown;
  }
  // The server tests this mask before calling handleEvent(), so releases and flag changes never
  // raise the counter.
  uint32_t recognizedEvents() const override { return EventMask::kKeyDown; }
  int seen = 0;
};

// Shift+a produces more events than the one key down, yet the controller counts 1. The release is
// still consumed, by the server alone, because its press was.
TEST(ImServerEventsTest, OnlyRecognizedEventsReachTheController) {
  ImServer server("c", "me", [](ImServer& s, ImClient& c) { return std::make_shared<DownsOnly>(s, c); });
  TestClient client(server);
  client.focusIn();
  EXPECT_TRUE(client.press("Shift+a"));
  auto& controller = dynamic_cast<DownsOnly&>(client.controller());
  EXPECT_EQ(controller.seen, 1);
  // Empty since the press was consumed: no "A" reaches the editor.
  EXPECT_EQ(client.text(), "");
}

}  // namespace
}  // namespace zanvo
