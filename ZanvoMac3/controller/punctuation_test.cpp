// Punctuation through TestClient with an empty buffer: the three styles,
// paired quotes, nested brackets, the keypad and the keys punctuation
// leaves to the application.
#include <gtest/gtest.h>

#include "ZanvoMac3/controller/controller_test_support.h"

namespace zanvo {
namespace {

using testing::ControllerTest;

class PunctuationTest : public ControllerTest {
 protected:
  // What typing `keys` into an empty field gives.
  std::string typed(const std::string& keys) {
    rig->client().setText("");
    rig->client().type(keys);
    return rig->client().text();
  }
};

TEST_F(PunctuationTest, EachStyleTurnsKeysIntoItsText) {
  struct Case {
    int32_t style;
    std::string keys;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The map (the default pairs).
      {0, ",", "，"},
      {0, "\\", "、"},
      {0, "~", "～"},
      {0, "@", "@"},
      {0, "<", "《"},
      {0, "?", "？"},
      {0, " ", " "},
      {0, "7", "7"},
      // Full width: the style's own forms, else U+FF01..U+FF5E.
      {1, "1", "\uFF11"},
      {1, "!", "！"},
      {1, "{", "「"},
      {1, " ", "\u3000"},
      {1, "$", "¥"},
      {1, "^", "……"},
      // Half width: every printable key as it is; quotes do not alternate.
      {2, ",", ","},
      {2, "\\", "\\"},
      {2, "\"\"", "\"\""},
      {2, "<<>>", "<<>>"},
  };
  start();
  for (const Case& c : cases) {
    rig->config().setPuncStyle(c.style);
    EXPECT_EQ(typed(c.keys), c.expected) << "style " << c.style << " keys " << c.keys;
  }
}

// A key whose text is its own goes on to the program as the key, so that
// its key handlers see it as from a keyboard: digits, the map's pairs of a
// key with itself, punctuation half-width after a digit, every key of the
// half-width style. A key whose text changes is typed by the input method.
TEST_F(PunctuationTest, KeysThatTypeThemselvesGoOnAsKeys) {
  struct Case {
    int32_t style;
    std::string keys;
    size_t taken;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "1234567890", 0, "1234567890"},
      {0, "10.0.0.1", 0, "10.0.0.1"},
      {0, "3,500 1/2 10:30", 0, "3,500 1/2 10:30"},
      {0, "-=+*@#%&|", 0, "-=+*@#%&|"},
      {0, ",.", 2, "，。"},
      {0, "\\1", 1, "、1"},
      {1, "1 ", 2, "１　"},
      {2, ",.<>?1", 0, ",.<>?1"},
  };
  start();
  for (const Case& c : cases) {
    rig->config().setPuncStyle(c.style);
    rig->client().setText("");
    EXPECT_EQ(rig->client().type(c.keys), c.taken) << "style " << c.style << " keys " << c.keys;
    EXPECT_EQ(rig->client().text(), c.expected) << "style " << c.style << " keys " << c.keys;
  }
}

// Where the input method adds a blank before a digit, the digit is its text.
TEST_F(PunctuationTest, ADigitWithTheAutomaticBlankIsTyped) {
  start([](ConfigManager& c) { c.setAutoBlank(true); });
  rig->client().setProgramName("org.example.Editor");
  rig->client().setText("中");
  EXPECT_TRUE(rig->client().press("1"));
  EXPECT_FALSE(rig->client().press("2"));
  EXPECT_EQ(rig->client().text(), "中 12");
}

TEST_F(PunctuationTest, QuotesAlternateOnOneFlag) {
  start();
  EXPECT_EQ(typed("\"\"\""), "“”“");
  rig->client().type("12\"");
  EXPECT_EQ(rig->client().text(), "“”“12”") << "the open quote closes in the same text";
  // Full width alternates too.
  rig->config().setPuncStyle(1);
  EXPECT_EQ(typed("\"\""), "“”");

  // With boot keys off, "'" is punctuation and pairs the same way, each
  // kind with its own: ‘’ nest inside “”.
  rig->config().setPuncStyle(0);
  rig->config().setDisableBootButton(true);
  EXPECT_EQ(typed("''"), "‘’");
  EXPECT_EQ(typed("\"''\""), "“‘’”");
  // A client that does not tell its text: both alternate on the one flag.
  rig->client().setTextReadable(false);
  rig->client().focusOut();
  rig->client().focusIn();
  EXPECT_EQ(typed("\"'"), "“’");
}

// Where the client tells its text, a quote closes exactly when one of its
// kind is open before the caret, whatever was typed before: a new message
// that begins with a word, a quote deleted, the caret moved.
TEST_F(PunctuationTest, QuotesFollowTheTextBeforeTheCaret) {
  start();
  struct Case {
    const char* text;
    int64_t caret;  // UTF-16 units before the caret
    const char* expected;
  } cases[] = {
      {"我", 1, "我“"},
      {"我“你好", 4, "我“你好”"},
      {"我“你好”", 5, "我“你好”“"},
      {"“你好”他说", 3, "“你好””他说"},
      {"“你好”他说", 0, "““你好”他说"},
      {"他说“好”“对", 7, "他说“好”“对”"},
  };
  for (const Case& c : cases) {
    // Whatever the flag says after the last field's quotes.
    rig->client().type("\"");
    rig->client().setText(c.text);
    rig->client().select(TextRange{c.caret, 0});
    rig->client().type("\"");
    EXPECT_EQ(rig->client().text(), c.expected) << c.text << " at " << c.caret;
  }

  // The trial that reversed quotes: a message sent with an open quote, the
  // next one begins with a word; a closing quote deleted and typed again.
  EXPECT_EQ(typed("\"hao"), "“hao");
  rig->client().press("Escape");
  rig->client().setText("");
  rig->client().type("wo \"nihao \"");
  EXPECT_EQ(rig->client().text(), "我“你好”");
  rig->client().press("BackSpace");
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "我“你好”") << "the deleted quote comes back as it was";
}

// A quote or bracket left open belongs to the text it was typed in: an empty
// field (a new message) and a field that gains the focus start anew.
TEST_F(PunctuationTest, PairingStartsAnewInAnEmptyTextAndOnFocus) {
  start();
  EXPECT_EQ(typed("\"12"), "“12");
  EXPECT_EQ(typed("\"12\""), "“12”") << "the last message's open quote is not this one's";
  EXPECT_EQ(typed("<"), "《");
  EXPECT_EQ(typed("<"), "《") << "nor its open bracket";

  // Typing over the whole selected text is an empty text too.
  rig->client().setText("“x");
  rig->client().select(TextRange{0, 2});
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "“");

  // Another field (the focus came back) with text in it.
  rig->client().setText("“x");
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "“x”") << "an open quote of the same text closes";
  rig->client().type("\"");
  rig->client().focusOut();
  rig->client().focusIn();
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "“x”“”") << "the field's own open quote, after the focus came back";

  // A client that does not tell its text keeps the flag while it has the
  // focus: the quote left open is closed; a focus-in starts anew.
  rig->client().setTextReadable(false);
  rig->client().setText("");
  rig->client().type("\"\"");
  EXPECT_EQ(rig->client().text(), "“”");
  rig->client().type("\"");
  rig->client().setText("");
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "”") << "the flag does not see the text";
  rig->client().type("\"");
  rig->client().focusOut();
  rig->client().focusIn();
  rig->client().type("\"");
  EXPECT_EQ(rig->client().text(), "”““") << "the focus came back";
}

TEST_F(PunctuationTest, BracketsNestAndCloseInnerFirst) {
  start();
  EXPECT_EQ(typed("<<>>"), "《〈〉》");
  EXPECT_EQ(typed("<<<"), "《〈《") << "a third opening alternates back";
  EXPECT_EQ(typed(">"), "》") << "no inner bracket is open";
  EXPECT_EQ(typed("<<>>>"), "《〈〉》》");
  rig->config().setPuncStyle(1);
  EXPECT_EQ(typed("{{}}"), "「『』」");
  rig->config().setAutoNestedPunc(false);
  EXPECT_EQ(typed("<<>>"), "《《》》");
}

TEST_F(PunctuationTest, AnEmptyMapValueTakesTheKeyAndInsertsNothing) {
  start([](ConfigManager& c) { c.setPuncMapDict({{",", ""}, {"!", "！"}}); });
  rig->client().setText("a");
  EXPECT_TRUE(rig->client().press(","));
  EXPECT_EQ(rig->client().text(), "a");
  // A key the map lacks reaches the editor.
  EXPECT_FALSE(rig->client().press("."));
  EXPECT_EQ(rig->client().text(), "a.");
}

TEST_F(PunctuationTest, KeypadKeysStayHalfWidthWithNumberPadHalfPunc) {
  start();
  EXPECT_EQ(typed(""), "");
  rig->client().press("KP_Decimal");
  EXPECT_EQ(rig->client().text(), "。");
  rig->config().setNumberPadHalfPunc(true);
  rig->client().setText("");
  EXPECT_FALSE(rig->client().press("KP_Decimal"));
  EXPECT_FALSE(rig->client().press("KP_Add"));
  EXPECT_EQ(rig->client().text(), ".+");
}

TEST_F(PunctuationTest, ControlKeysAndControlCharactersReachTheApplication) {
  start();
  rig->client().setText("");
  EXPECT_FALSE(rig->client().press("Ctrl+equal"));
  EXPECT_FALSE(rig->client().press("Ctrl+1"));
  EXPECT_FALSE(rig->client().press("Ctrl+comma"));
  EXPECT_EQ(rig->client().text(), "");
  for (const char* control : {"\x7f", "\x1b", "\x01"}) {
    EXPECT_FALSE(rig->controller().handlePunctuation(KeyEvent::keyDown(KeyCode::kUnknown, 0, std::string(control))))
        << int(control[0]);
  }
  EXPECT_FALSE(rig->controller().handlePunctuation(KeyEvent::keyDown(KeyCode::kUnknown, 0, std::string("ab"))));
}

}  // namespace
}  // namespace zanvo
