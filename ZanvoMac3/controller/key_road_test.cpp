// The key road through TestClient on the shipped data: what a typist's keys
// do, which keys pass to the application, activation and deactivation.
#include <gtest/gtest.h>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/core/key_logger.h"

namespace zanvo {
namespace {

using testing::Configure;
using testing::ControllerTest;
using testing::Rows;

class KeyRoadTest : public ControllerTest {};

TEST_F(KeyRoadTest, NihaoThenSpaceCommitsNihao) {
  auto& rig = start();
  rig.client().type("nihao");
  EXPECT_EQ(rig.client().markedText(), "nihao");
  ASSERT_TRUE(rig.window().isVisible());
  EXPECT_EQ(rig.visibleTexts().front(), "你好");
  EXPECT_TRUE(rig.client().press("space"));
  EXPECT_EQ(rig.client().text(), "你好");
  EXPECT_EQ(rig.client().markedText(), "");
  EXPECT_FALSE(rig.window().isVisible());
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_EQ(rig.controller().selectedCandidateText(), "");
}

TEST_F(KeyRoadTest, HomeAndEndAreSwallowedOnlyWhileTheWindowShows) {
  auto& rig = start();
  rig.client().type("ni");
  ASSERT_TRUE(rig.window().isVisible());
  EXPECT_TRUE(rig.client().press("Home"));
  EXPECT_TRUE(rig.client().press("End"));
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
  rig.client().press("space");
  ASSERT_FALSE(rig.window().isVisible());
  EXPECT_FALSE(rig.client().press("Home"));
  EXPECT_EQ(rig.client().selectedRange().location, 0) << "the editor moved its caret";
}

TEST_F(KeyRoadTest, CommandShortcutsPassAndKeepTheComposition) {
  auto& rig = start();
  rig.client().type("ni");
  EXPECT_FALSE(rig.client().press("Cmd+c"));
  EXPECT_FALSE(rig.client().press("Ctrl+Alt+a"));
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
  EXPECT_EQ(rig.client().markedText(), "ni");
}

TEST_F(KeyRoadTest, CapsLockTypesLettersAndDigitsAtOnce) {
  auto& rig = start();
  rig.client().tap("Caps_Lock");
  rig.client().type("a1;");
  EXPECT_EQ(rig.client().text(), "A1;");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  // Caps Lock with Shift is not that rule: the key passes.
  EXPECT_FALSE(rig.client().press("Shift+b"));
  EXPECT_EQ(rig.engine().inputBuffer(), "");
}

TEST_F(KeyRoadTest, CapsLockWithForceQwertyTypesTheUsKeyInUpperCase) {
  auto& rig = start([](ConfigManager& c) { c.setForceQwerty(true); });
  rig.client().tap("Caps_Lock");
  rig.client().type("q");
  EXPECT_EQ(rig.client().text(), "Q");
}

TEST_F(KeyRoadTest, SemicolonChoosesTheSecondCandidate) {
  auto& rig = start();
  rig.client().type("ni");
  const std::vector<std::string> page = rig.visibleTexts();
  ASSERT_GE(page.size(), 2u);
  rig.client().type(";");
  EXPECT_EQ(rig.client().text(), page[1]);
  EXPECT_EQ(rig.engine().inputBuffer(), "");
}

TEST_F(KeyRoadTest, ApostropheSeparatesSyllablesInFullPinyinAndChoosesTheThirdInDoublePinyin) {
  auto& rig = start();
  rig.client().type("xi'an");
  EXPECT_EQ(rig.engine().inputBuffer(), "xi'an");
  rig.client().press("Escape");
  rig.config().setQuanPin(false);
  rig.client().type("ni");
  const std::vector<std::string> page = rig.visibleTexts();
  ASSERT_GE(page.size(), 3u);
  rig.client().type("'");
  EXPECT_EQ(rig.client().text(), page[2]);
}

TEST_F(KeyRoadTest, SemicolonWithOneCandidateCommitsItAndTypesTheSemicolon) {
  auto& rig = start(codeTable({"工\taaaa", "式\taaab"}, 3));
  rig.client().type("aaaa");
  ASSERT_EQ(rig.visibleTexts(), std::vector<std::string>{"工"});
  rig.client().type(";");
  EXPECT_EQ(rig.client().text(), "工；");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
}

TEST_F(KeyRoadTest, AddressesKeepTheirDotsInTheBuffer) {
  auto& rig = start();
  rig.client().type("www.");
  EXPECT_EQ(rig.engine().inputBuffer(), "www.");
  EXPECT_EQ(rig.client().markedText(), "www.");
  rig.client().type("qq.com");
  EXPECT_EQ(rig.engine().inputBuffer(), "www.qq.com");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "www.qq.com");

  // A dot after a word with candidates is no address: the first candidate
  // and the letters it leaves are committed, then the dot is punctuation.
  rig.client().setText("");
  rig.client().type("abc");
  ASSERT_TRUE(rig.window().isVisible());
  const std::string first = rig.visibleTexts().front();
  rig.client().type(".");
  EXPECT_EQ(rig.engine().inputBuffer().find('.'), std::string::npos);
  EXPECT_TRUE(rig.client().text().starts_with(first) && rig.client().text().ends_with("。")) << rig.client().text();
}

// A key that ends the composition types after all of it: the highlighted
// candidate, then the keys the candidate does not cover as typed, then the
// key's own text (or the key itself). Nothing of such a composition is
// learned. Space chooses: the rest stays for the next choice.
TEST_F(KeyRoadTest, AKeyThatEndsTheCompositionComesAfterAllOfIt) {
  auto& rig = start();
  struct Case {
    std::string keys;
    std::string key;  // as press() names it
    std::string text;
    Configure configure;
  };
  const std::vector<Case> cases = {
      {"zhongguoxyz", "comma", "中国心yz，", {}},
      {"womenqux", "period", "我们qux。", {}},
      {"womenqux", "Shift+question", "我们qux？", {}},
      {"womenqux", "Shift+exclam", "我们qux！", {}},
      {"womenqux", "Tab", "我们qux\t", {}},
      {"womenqux", "semicolon", "我们qux；", [](ConfigManager& c) { c.setCloseBootButtonSecond(true); }},
      {"womenqux", "Shift+a", "我们quxA", [](ConfigManager& c) { c.setShiftLetterBufferStyle(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " " + c.key);
    rig.config().setCloseBootButtonSecond(false);
    rig.config().setShiftLetterBufferStyle(0);
    if (c.configure) c.configure(rig.config());
    rig.client().setText("");
    rig.client().type(c.keys);
    ASSERT_TRUE(rig.window().isVisible());
    rig.client().press(c.key);
    EXPECT_EQ(rig.client().text(), c.text);
    EXPECT_EQ(rig.client().markedText(), "");
    EXPECT_EQ(rig.engine().inputBuffer(), "");
    EXPECT_FALSE(rig.window().isVisible());
    rig.queue().advance(std::chrono::seconds(1));
    EXPECT_EQ(rig.client().text(), c.text) << "the refresh after the commit";
  }
  EXPECT_EQ(learnedRows(), Rows{});

  rig.client().setText("");
  rig.client().type("womenqux");
  rig.client().press("space");
  rig.queue().advance(std::chrono::seconds(1));
  EXPECT_EQ(rig.client().text(), "我们qux");
  EXPECT_EQ(rig.client().markedText(), "qux");
  EXPECT_EQ(rig.engine().inputBuffer(), "qux");
}

// Keys without candidates of their own show the list of the keys before
// again (iha's for ihao, after a boot line that typed nothing). Ending the
// composition there types every key; choosing from that list takes the keys
// it was made for and leaves the rest; nothing of it is learned.
TEST_F(KeyRoadTest, AListShownAgainForKeysWithoutCandidatesLosesNoKeyAndTeachesNothing) {
  auto& rig = start();
  rig.client().type(";n");
  ASSERT_EQ(rig.engine().inputBuffer(), "");
  rig.queue().advance(std::chrono::seconds(1));
  rig.client().type("ihao");
  ASSERT_TRUE(rig.window().isVisible());
  ASSERT_EQ(rig.visibleTexts().front(), "iha") << "no longer the list of earlier keys";
  rig.client().type(":");
  EXPECT_EQ(rig.client().text(), "ihao：");
  rig.client().type("ihao:");
  EXPECT_EQ(rig.client().text(), "ihao：ihao：");
  rig.client().type("ihao ");
  EXPECT_EQ(rig.client().text(), "ihao：ihao：iha");
  EXPECT_EQ(rig.engine().inputBuffer(), "o");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "ihao：ihao：ihao");
  EXPECT_EQ(learnedRows(), Rows{});
}

// Once the buffer is an address its digits are text: the everyday mail and
// web addresses arrive as typed, with Return or with Space.
TEST_F(KeyRoadTest, DigitsInAnAddressAreText) {
  auto& rig = start();
  for (const char* ending : {"Return", "space"}) {
    for (const char* address :
         {"zhangsan@163.com", "lisi@126.com", "www.163.com", "http://10.0.0.1", "12345678@qq.com", "ftp.1.cn"}) {
      rig.client().setText("");
      rig.client().type(address);
      EXPECT_TRUE(rig.client().press(ending));
      EXPECT_EQ(rig.client().text(), address) << ending;
      EXPECT_EQ(rig.engine().inputBuffer(), "") << address << " " << ending;
    }
  }
  // Before anything marks an address a digit still chooses a candidate.
  rig.client().setText("");
  rig.client().type("ni");
  const std::vector<std::string> page = rig.visibleTexts();
  ASSERT_GE(page.size(), 2u);
  rig.client().type("2");
  EXPECT_EQ(rig.client().text(), page[1]);
}

// Once an address is known its digits and punctuation are text in it and
// its letters are no pinyin: the address arrives as typed, and nothing of
// it is learned. A digit after one the candidates did not take is text too.
TEST_F(KeyRoadTest, AddressesArriveWholeAndTeachNothing) {
  auto& rig = start();
  const std::vector<std::string> addresses = {
      "https://example.com/a?id=123&x=4", "ftp://10.0.0.1:8080/a_b", "git@example.com:a/b.git",
      "tag@mail-2.example.cn",            "v1.2.3",                  "www.a-b.cn/~me/x+y=1%20#top",
      "mailto:a@b.cn?subject=2",          "http://x.cn/a-b=c"};
  for (const char* ending : {"Return", "space"}) {
    for (const std::string& address : addresses) {
      rig.client().setText("");
      rig.client().type(address);
      EXPECT_EQ(rig.engine().inputBuffer(), address) << ending;
      EXPECT_TRUE(rig.client().press(ending));
      EXPECT_EQ(rig.client().text(), address) << ending;
      EXPECT_EQ(rig.engine().inputBuffer(), "") << address << " " << ending;
    }
  }
  EXPECT_EQ(learnedRows(), Rows{});
  // Before anything marks an address "-" and "=" still page and "_" is
  // punctuation.
  rig.client().setText("");
  rig.client().type("shi");
  ASSERT_TRUE(rig.window().isVisible());
  rig.client().type("=");
  EXPECT_EQ(rig.window().currentPage(), 1);
  rig.client().type("-");
  EXPECT_EQ(rig.window().currentPage(), 0);
  EXPECT_EQ(rig.engine().inputBuffer(), "shi");
}

TEST_F(KeyRoadTest, BackspaceDeletesAKeyAndOptionBackspaceASyllable) {
  auto& rig = start();
  rig.client().type("nihao");
  rig.client().press("BackSpace");
  EXPECT_EQ(rig.engine().inputBuffer(), "niha");
  rig.client().type("o");
  EXPECT_TRUE(rig.client().press("Alt+BackSpace"));
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
  EXPECT_EQ(rig.client().markedText(), "ni");
  rig.client().press("BackSpace");
  rig.client().press("BackSpace");
  EXPECT_EQ(rig.client().markedText(), "");
  EXPECT_FALSE(rig.window().isVisible());
  // An empty buffer: the editor deletes.
  rig.client().setText("ab");
  EXPECT_FALSE(rig.client().press("BackSpace"));
  EXPECT_EQ(rig.client().text(), "a");
}

TEST_F(KeyRoadTest, OptionBackspaceInDoublePinyinDeletesTwoKeys) {
  auto& rig = start(doublePinyin());
  rig.client().type("nihk");
  ASSERT_EQ(rig.engine().inputBuffer(), "nihk");
  rig.client().press("Alt+BackSpace");
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
  rig.client().type("h");
  rig.client().press("Alt+BackSpace");
  EXPECT_EQ(rig.engine().inputBuffer(), "ni") << "an odd length loses one key";
}

TEST_F(KeyRoadTest, ReturnCommitsTheKeysOrDiscardsThemByTheSetting) {
  auto& rig = start();
  rig.client().type("nihao");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "nihao");

  rig.client().setText("");
  rig.config().setReturnKeyBufferAction(1);
  rig.client().type("nihao");
  EXPECT_TRUE(rig.client().press("Return"));
  EXPECT_EQ(rig.client().text(), "");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_FALSE(rig.window().isVisible());
  // An empty buffer: Return reaches the editor.
  EXPECT_FALSE(rig.client().press("Return"));
  EXPECT_EQ(rig.client().text(), "\n");
}

TEST_F(KeyRoadTest, EscapeDiscardsTheComposition) {
  auto& rig = start();
  rig.client().type("nihao");
  EXPECT_TRUE(rig.client().press("Escape"));
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_EQ(rig.client().text(), "");
  EXPECT_FALSE(rig.window().isVisible());
}

// Control is the shortcut key here (Ctrl+V pastes): the letters stay in the
// field as typed, nothing of them is learned, and the key reaches the
// application.
TEST_F(KeyRoadTest, ControlShortcutsKeepTheLettersAsTypedAndPass) {
  auto& rig = start();
  for (const char* key : {"Ctrl+v", "Ctrl+g", "Ctrl+a"}) {
    rig.client().setText("");
    rig.client().type("zhong");
    EXPECT_FALSE(rig.client().press(key)) << key;
    EXPECT_EQ(rig.client().text(), "zhong") << key;
    EXPECT_EQ(rig.engine().inputBuffer(), "") << key;
    EXPECT_FALSE(rig.window().isVisible()) << key;
  }
  EXPECT_EQ(learnedRows(), Rows{});
}

TEST_F(KeyRoadTest, OnlyKeyDownsGoDownTheRoadAndEveryPressIsCounted) {
  auto& rig = start([](ConfigManager& c) {
    c.setKeyLogger(true);
    c.setShiftSwitchMode(false);
  });
  rig.calls().clear();
  rig.client().type("n");
  EXPECT_EQ(rig.keyLogger().pendingKeys(), 1) << "a key's press, not its release";
  std::vector<std::string> expected = {"tracker key down 45 0x0 \"n\"", "click", "tracker key up 45 0x0 \"n\""};
  EXPECT_EQ(rig.calls(), expected);
  // A modifier alone feeds the tracker and passes; its press is a key typed.
  rig.calls().clear();
  rig.client().tap("Shift_L");
  EXPECT_EQ(rig.calls().size(), 2u);
  EXPECT_EQ(rig.keyLogger().pendingKeys(), 2);
  EXPECT_EQ(rig.engine().inputBuffer(), "n");
  // A chord: Control's press and C's.
  rig.client().press("Ctrl+c");
  EXPECT_EQ(rig.keyLogger().pendingKeys(), 4);
  rig.client().tap("Caps_Lock");
  rig.client().tap("Caps_Lock");
  EXPECT_EQ(rig.keyLogger().pendingKeys(), 6);
}

TEST_F(KeyRoadTest, PasswordFieldsAreNeitherComposedNorCounted) {
  auto& rig = start([](ConfigManager& c) {
    c.setKeyLogger(true);
    c.setStartingMode(3);
  });
  rig.client().setPassword(true);
  rig.client().type("nihao ");
  EXPECT_EQ(rig.client().text(), "nihao ");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_EQ(rig.keyLogger().pendingKeys(), 0);
  EXPECT_TRUE(rig.controller().englishMode());
  rig.client().setPassword(false);
  EXPECT_FALSE(rig.controller().englishMode());
}

TEST_F(KeyRoadTest, StartingModesChooseTheModeAtActivation) {
  auto& rig = start([](ConfigManager& c) { c.setStartingMode(4); });
  EXPECT_TRUE(rig.controller().englishMode());
  rig.client().type("ni");
  EXPECT_EQ(rig.client().text(), "ni");
  EXPECT_EQ(rig.engine().inputBuffer(), "");

  rig.config().setStartingMode(3);
  rig.client().focusOut();
  rig.client().focusIn();
  EXPECT_FALSE(rig.controller().englishMode());

  // 0 keeps the mode a controller had.
  rig.config().setStartingMode(0);
  rig.controller().toggleEnglishMode();
  rig.client().focusOut();
  rig.client().focusIn();
  EXPECT_TRUE(rig.controller().englishMode());
}

TEST_F(KeyRoadTest, CapsLockSwitchModeTakesTheModeFromCapsLock) {
  auto& rig = start([](ConfigManager& c) { c.setCapslockSwitchMode(true); });
  EXPECT_FALSE(rig.controller().englishMode());
  rig.client().focusOut();
  rig.client().tap("Caps_Lock");
  rig.client().focusIn();
  EXPECT_TRUE(rig.controller().englishMode());
}

TEST_F(KeyRoadTest, ActivationShowsTheModeAndDeactivationEndsTheComposition) {
  auto& rig = start([](ConfigManager& c) { c.setStatusHint(true); });
  EXPECT_TRUE(rig.controller().activated());
  const std::vector<std::string> shown = {"event tap", "hint 中", "status 中", "touch bar 中", "status 中",
                                          "touch bar 中"};
  EXPECT_EQ(rig.calls(), shown);

  rig.client().type("nihao");
  rig.calls().clear();
  rig.client().focusOut();
  EXPECT_FALSE(rig.controller().activated());
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_EQ(rig.client().text(), "");
  EXPECT_FALSE(rig.window().isVisible());
  EXPECT_EQ(rig.calls(), std::vector<std::string>{"touch bar dismissed"});
}

TEST_F(KeyRoadTest, OurOwnWindowsNeitherActivateNorDeactivate) {
  auto& rig = start();
  rig.client().type("ni");
  rig.server().setOwnWindowHasFocus(true);
  rig.client().focusOut();
  EXPECT_TRUE(rig.controller().activated());
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
  rig.server().setOwnWindowHasFocus(false);

  auto own = rig.newClient(ZanvoController::kOwnProgramName);
  own->focusIn();
  EXPECT_FALSE(static_cast<ZanvoController&>(own->controller()).activated());
  own->type("ni");
  EXPECT_EQ(own->text(), "ni") << "keys pass in our own windows";
}

TEST_F(KeyRoadTest, ShiftedLettersJoinTheBuffer) {
  auto& rig = start();
  rig.client().type("Hello");
  EXPECT_EQ(rig.engine().inputBuffer(), "Hello");
  EXPECT_EQ(rig.client().markedText(), "Hello");
}

TEST_F(KeyRoadTest, WindowKeysAreAskedInTheirPlaces) {
  auto& rig = start([](ConfigManager& c) { c.setTabPage(true); });
  rig.client().type("ni");
  rig.calls().clear();
  rig.windowKeys().answer = true;
  EXPECT_TRUE(rig.client().press("Next"));
  EXPECT_TRUE(rig.client().press("Tab"));
  EXPECT_TRUE(rig.client().press("bracketright"));
  EXPECT_TRUE(rig.client().press("2"));
  EXPECT_TRUE(rig.client().press("Down"));
  std::vector<std::string> asked;
  for (const std::string& call : rig.calls()) {
    if (call != "click" && !call.starts_with("tracker")) asked.push_back(call);
  }
  const std::vector<std::string> expected = {"page key 121", "page key 48", "window punctuation ]", "digit 2",
                                             "arrow 125"};
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
}

}  // namespace
}  // namespace zanvo
