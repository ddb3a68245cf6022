#include "config/settings_command.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_test_support.h"
#include "config/notification_sender.h"
#include "config/setting_config_manager.h"
#include "config/settings_command_receiver.h"
#include "platform/in_process_command_bus.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;

const std::string kCommands(kInputMethodChannel);
const std::string kReplies(kSettingsReplyChannel);

TEST(SettingsCommandTest, WordsMatchExactly) {
  const std::vector<std::string> words = {
      "updateStatusBar", "updateTouchBar", "okToUse", "needsReloadDBLink", "needReloadPlan",
      "closeDatabase", "resetCustom", "resetUserDict", "resetBootButtons", "reloadCandidatesPanel",
      "configNeedsReload", "toCustom", "toBootButtons", "documentPathChanged", "checkAccess",
      "getAccess", "reEnableTap", "openAccessCheckWindow", "ping"};
  for (size_t i = 0; i < words.size(); ++i) {
    auto command = static_cast<SettingsCommand>(i);
    EXPECT_EQ(settingsCommandWord(command), words[i]);
    EXPECT_EQ(settingsCommandFromWord(words[i]), command);
  }
  for (const char* other : {"Ping", "PING", "okToUse ", "", "pong", "unrecognised"}) {
    EXPECT_EQ(settingsCommandFromWord(other), SettingsCommand::unrecognised) << other;
  }
}

class RecordingHandler : public SettingsCommandHandler {
 public:
  void okToUse(bool ok) override { flags.push_back(ok); }
  void handle(SettingsCommand command) override { handled.push_back(command); }
  bool accessTrusted() override { return trusted; }

  std::vector<bool> flags;
  std::vector<SettingsCommand> handled;
  bool trusted = false;
};

class ReceiverTest : public ::testing::Test {
 protected:
  void send(const std::string& word, PlistDict info = {}) { bus.post({kCommands, word, std::move(info)}); }
  std::vector<BusMessage> replies() const {
    std::vector<BusMessage> out;
    for (const auto& m : bus.posted()) {
      if (m.name == kReplies) out.push_back(m);
    }
    return out;
  }

  InProcessCommandBus bus;
  RecordingHandler handler;
  SettingsCommandReceiver receiver{bus, handler};
};

TEST_F(ReceiverTest, PingIsAnsweredWithOnePong) {
  send("ping");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0], (BusMessage{kReplies, "pong", {}}));
  EXPECT_TRUE(handler.handled.empty());
}

TEST_F(ReceiverTest, CheckAccessAnswersWithTheFlag) {
  send("checkAccess");
  handler.trusted = true;
  send("checkAccess");
  ASSERT_EQ(replies().size(), 2u);
  EXPECT_EQ(replies()[0], (BusMessage{kReplies, "checkAccess", {{"checkAccess", PlistValue(false)}}}));
  EXPECT_EQ(replies()[1].userInfo.at("checkAccess"), PlistValue(true));
}

TEST_F(ReceiverTest, OkToUseNeedsItsBoolean) {
  send("okToUse", {{"okToUse", PlistValue(false)}});
  ::testing::internal::CaptureStderr();
  send("okToUse");
  send("okToUse", {{"okToUse", PlistValue("yes")}});
  send("okToUse", {{"okToUse", PlistValue(int64_t{1})}});
  send("okToUse", {{"ok", PlistValue(true)}});
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("ignored okToUse"));
  send("okToUse", {{"okToUse", PlistValue(true)}});
  EXPECT_THAT(handler.flags, ElementsAre(false, true));
  EXPECT_TRUE(replies().empty());
}

TEST_F(ReceiverTest, OtherWordsReachTheHandlerInOrder) {
  for (const char* word : {"closeDatabase", "toCustom", "Ping", "bogus", "needsReloadDBLink", "reEnableTap"}) {
    send(word);
  }
  send("ping", {{"okToUse", PlistValue(true)}});
  bus.post({kReplies, "closeDatabase", {}});  // another channel
  EXPECT_THAT(handler.handled, ElementsAre(SettingsCommand::closeDatabase, SettingsCommand::toCustom,
                                           SettingsCommand::needsReloadDBLink, SettingsCommand::reEnableTap));
  EXPECT_TRUE(handler.flags.empty());
}

class SenderTest : public ::testing::Test {
 protected:
  std::vector<std::string> commands() const { return bus.postedObjects(kCommands); }

  InProcessCommandBus bus;
  NotificationSender sender{bus};
};

TEST_F(SenderTest, OnlyOkToUseCarriesUserInformation) {
  EXPECT_EQ(NotificationSender::inputMethodNotificationName, "com.qerdo.inputmethod.ZanvoMac3");
  sender.postOkToUse(false);
  sender.post(SettingsCommand::needReloadPlan);
  sender.postOkToUse(true);
  auto posted = bus.posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0], (BusMessage{kCommands, "okToUse", {{"okToUse", PlistValue(false)}}}));
  EXPECT_EQ(posted[1], (BusMessage{kCommands, "needReloadPlan", {}}));
  EXPECT_EQ(posted[2].userInfo, (PlistDict{{"okToUse", PlistValue(true)}}));
  EXPECT_THROW(sender.post(SettingsCommand::okToUse), std::logic_error);
  EXPECT_EQ(bus.posted().size(), 3u);
}

TEST_F(SenderTest, DatabaseHandshake) {
  std::vector<std::string> seenDuringWork;
  sender.runDatabaseWork([&] { seenDuringWork = commands(); }, DatabaseClosing::okThenReload);
  EXPECT_THAT(seenDuringWork, ElementsAre("okToUse", "closeDatabase"));
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"));
  EXPECT_EQ(bus.posted()[0].userInfo.at("okToUse"), PlistValue(false));
  EXPECT_EQ(bus.posted()[2].userInfo.at("okToUse"), PlistValue(true));

  bus.clearPosted();
  EXPECT_THROW(sender.runDatabaseWork([] { throw std::runtime_error("disk full"); }, DatabaseClosing::okThenReload),
               std::runtime_error);
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"));
  EXPECT_EQ(bus.posted()[2].userInfo.at("okToUse"), PlistValue(true)) << "the input method is let back in";
}

TEST_F(SenderTest, ClosingOrders) {
  const struct {
    DatabaseClosing closing;
    std::vector<std::string> words;
  } cases[] = {
      {DatabaseClosing::okThenReload, {"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"}},
      {DatabaseClosing::reloadThenOk, {"okToUse", "closeDatabase", "needsReloadDBLink", "okToUse"}},
      {DatabaseClosing::restore,
       {"okToUse", "closeDatabase", "needsReloadDBLink", "configNeedsReload", "okToUse", "reloadCandidatesPanel"}},
  };
  for (const auto& c : cases) {
    for (bool throws : {false, true}) {
      bus.clearPosted();
      try {
        sender.runDatabaseWork([&] { if (throws) throw std::runtime_error("x"); }, c.closing);
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(commands(), c.words);
      std::vector<PlistValue> flags;
      for (const BusMessage& m : bus.posted()) {
        if (m.object == "okToUse") flags.push_back(m.userInfo.at("okToUse"));
      }
      EXPECT_EQ(flags, (std::vector<PlistValue>{PlistValue(false), PlistValue(true)}));
    }
  }

  // Opened here, closed later and only once; a handshake left open closes as it goes.
  bus.clearPosted();
  {
    auto handshake = std::make_unique<DatabaseHandshake>(sender, DatabaseClosing::reloadThenOk);
    handshake->close();
    handshake->close();
    DatabaseHandshake forgotten(sender, DatabaseClosing::reloadThenOk);
  }
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase", "needsReloadDBLink", "okToUse", "okToUse",
                                      "closeDatabase", "needsReloadDBLink", "okToUse"));
}

TEST_F(SenderTest, DocumentFolderChange) {
  testing::ScratchHome home;
  setting::ConfigManager config(home.paths, bus);
  config.setDocumentPath(home.dir.file("Documents"));
  config.saveConfig();
  config.sender().postConfigAndPathChanged();
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload", "documentPathChanged"));
}

}  // namespace
}  // namespace zanvo
