/*
 * Checks the parser by comparing its printed commands with the expected text. Table-driven tests
 * go through runCases, which gives each row a fresh FakeContext and fixes handled=true in the
 * expected string. Tests that need line lengths, call counts or the empty line build a context of
 * their own and call parse directly. The strings are compared whole, so a change to the order of
 * commands or to the printed form of a command breaks the rows that contain it.
 */
#include "engine/shortcut/shortcut_parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zanvo {
namespace {

using C = ShortcutCommand;

// A host whose answers are set per case and whose calls are counted.
class FakeContext : public ShortcutContext {
 public:
  int32_t candidates = 0;
  bool pending = false;
  // Left empty, these stand for a host that can't tell the length; the line-start test expects
  // offset 0 then. runCases leaves both empty.
  std::optional<int32_t> before;
  std::optional<int32_t> after;

  // Mutable because the getters that count their calls are const. The counts add up over the life
  // of the context, so a test that parses twice sees the sum.
  mutable int candidateCalls = 0;
  mutable int bufferCalls = 0;
  mutable int beforeCalls = 0;
  mutable int afterCalls = 0;

  int32_t getCandidateCount() const override {
    ++candidateCalls;
    return candidates;
  }
  bool hasBuffer() const override {
    ++bufferCalls;
    return pending;
  }
  // Not counted, unlike the other getters, so a test can't tell from this fake whether the content
  // was asked for.
  std::string getBufferContent() const override { return pending ? "ni" : ""; }
  std::optional<int32_t> getTextBeforeCursorLength() const override {
    ++beforeCalls;
    return before;
  }
  std::optional<int32_t> getTextAfterCursorLength() const override {
    ++afterCalls;
    return after;
  }
};

// One row of a table. There is no field for `handled`, as runCases expects true; the empty line
// therefore can't be a row here.
struct Case {
  std::string line;
  bool pending;
  bool isPrefix;
  int32_t candidates;
  std::string want;  // the commands as printed by ParseResult
};

// A new context for each row keeps one row's state out of the next, while the parser is shared.
// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed line
// says which row failed.
void runCases(const std::vector<Case>& cases) {
  ShortcutParser parser;
  for (const Case& c : cases) {
    FakeContext context;
    context.pending = c.pending;
    context.candidates = c.candidates;
    ShortcutParser::ParseResult result = parser.parse(c.line, context, c.isPrefix);
    EXPECT_EQ(result.toString(), "ParseResult(commands=[" + c.want + "], handled=true)")
        << "line: " << c.line << " pending: " << c.pending << " prefix: " << c.isPrefix;
  }
}

// A composition is pending here on purpose: even then the empty line yields neither the commit nor
// the clear that other lines start with. The expected value is a default ParseResult, with no
// commands and handled=false.
TEST(ShortcutParserTest, EmptyLineIsNotHandledAndAsksNothing) {
  FakeContext context;
  context.pending = true;
  ShortcutParser::ParseResult result = ShortcutParser().parse("", context, false);
  EXPECT_EQ(result, ShortcutParser::ParseResult{});
  // The counters only grow from 0, so a sum of 0 proves that both are 0.
  EXPECT_EQ(context.bufferCalls + context.candidateCalls, 0);
}

// The commit appears only when a composition is pending and the line is not from a prefix button,
// so the second and third rows each drop it for a different reason. ClearBuffer stays in all of
// them, also before a macro or a link.
TEST(ShortcutParserTest, OpeningCommands) {
  runCases({
      {"abc", true, false, 0, "CommitBufferOrFirstCandidate, ClearBuffer, InsertText(text=abc)"},
      {"abc", true, true, 0, "ClearBuffer, InsertText(text=abc)"},
      {"abc", false, false, 0, "ClearBuffer, InsertText(text=abc)"},
      {"#粘贴", true, false, 0, "CommitBufferOrFirstCandidate, ClearBuffer, Paste"},
      {"#链接x", true, true, 0, "ClearBuffer, OpenUrl(url=x)"},
  });
}

// The word counts from one and the index from zero, so "#五选" becomes index 4 and needs at least 5
// candidates. The rows for "#十选" test that boundary: 10 candidates give index 9, while 9 give an
// empty command list that is still handled, which keeps the word from being inserted as text. A
// selection has no ClearBuffer before it.
TEST(ShortcutParserTest, SelectionWords) {
  runCases({
      {"#首选", true, false, 3, "SelectCandidate(index=0)"},
      {"#次选", true, false, 2, "SelectCandidate(index=1)"},
      {"#一选", true, true, 1, "SelectCandidate(index=0)"},
      {"#五选", true, false, 5, "SelectCandidate(index=4)"},
      {"#十选", true, false, 10, "SelectCandidate(index=9)"},
      // Too few candidates or nothing pending: handled, and nothing happens.
      {"#三选", true, false, 2, ""},
      {"#三选", false, false, 5, ""},
      {"#十选", true, false, 9, ""},
      // Only the whole line is a selection word.
      {"#三选x", false, false, 5, "ClearBuffer, InsertText(text=#三选x)"},
      {"x#三选", false, false, 5, "ClearBuffer, InsertText(text=x), InsertText(text=#三选)"},
      {"#零选", false, false, 5, "ClearBuffer, InsertText(text=#零选)"},
  });
}

// Fixes the order of the two questions: the candidate count comes first. "#三选" needs index 2,
// which doesn't fit 2 candidates, so the buffer is not asked about.
TEST(ShortcutParserTest, SelectionAsksForTheBufferOnlyWhenTheIndexFits) {
  FakeContext context;
  context.candidates = 2;
  context.pending = true;
  ShortcutParser().parse("#三选", context, false);
  EXPECT_EQ(context.candidateCalls, 1);
  EXPECT_EQ(context.bufferCalls, 0);
  ShortcutParser().parse("#次选", context, false);
  // The counter still carries the first parse's 0, so 1 means that "#次选", whose index 1 fits,
  // asked exactly once.
  EXPECT_EQ(context.bufferCalls, 1);
}

// The wildcard neither commits nor clears, whether or not a composition is pending. Written twice
// it is no longer the whole line, so each half becomes ordinary text.
TEST(ShortcutParserTest, Wildcard) {
  runCases({
      {"#通配", true, false, 0, "AppendToBuffer(char=_)"},
      {"#通配", false, false, 0, "AppendToBuffer(char=_)"},
      {"#通配#通配", false, false, 0,
       "ClearBuffer, InsertText(text=#通配), InsertText(text=#通配)"},
  });
}

// Neighbouring pieces of text are not merged: "##" gives two inserts of "#", and "a#xyz" gives "a"
// and then "#xyz". In "#兼容12" the macro word takes in the "1" and leaves "2" as text, while "#兼容"
// without the digit is no macro at all.
TEST(ShortcutParserTest, Segments) {
  runCases({
      {"ab#光标左移cd", false, false, 0,
       "ClearBuffer, InsertText(text=ab), MoveCursor(offset=-1), InsertText(text=cd)"},
      {"#退格#退格", false, false, 0,
       "ClearBuffer, DelayedDelete(count=1, delayMs=100), DelayedDelete(count=1, delayMs=100)"},
      {"a#xyz#粘贴", false, false, 0,
       "ClearBuffer, InsertText(text=a), InsertText(text=#xyz), Paste"},
      {"#", false, false, 0, "ClearBuffer, InsertText(text=#)"},
      {"x#", false, false, 0, "ClearBuffer, InsertText(text=x), InsertText(text=#)"},
      {"##", false, false, 0, "ClearBuffer, InsertText(text=#), InsertText(text=#)"},
      {"#兼容12", false, false, 0, "ClearBuffer, ToggleCompatibilityMode, InsertText(text=2)"},
      {"#兼容", false, false, 0, "ClearBuffer, InsertText(text=#兼容)"},
      {"#软回车#硬回车", false, false, 0, "ClearBuffer, InsertText(text=\r), InsertText(text=\n)"},
      {"#空码顶字上屏#空码直接上屏#空格上屏", false, false, 0,
       "ClearBuffer, SetFourCodeMode(mode=3), SetFourCodeMode(mode=4), SetFourCodeMode(mode=0)"},
      {"#光标右移#上次上屏#撤销上屏", false, false, 0,
       "ClearBuffer, MoveCursor(offset=1), InsertLastInput, DeleteLastInput"},
      {"#符号映射#符号全角#符号半角#符号库", false, false, 0,
       "ClearBuffer, SetPuncMode(mode=0), SetPuncMode(mode=1), SetPuncMode(mode=2), "
       "OpenPuncPanel"},
      {"#问答#分词#剪切板#小字典#快捷设置", false, false, 0,
       "ClearBuffer, OpenEditorTab(tabIndex=0), OpenEditorTab(tabIndex=1), "
       "OpenEditorTab(tabIndex=2), OpenEditorTab(tabIndex=3), OpenEditorTab(tabIndex=4)"},
      {"#声音#振动#繁简切换#中英切换#全拼#表情库#下一键盘#浮动键盘", false, false, 0,
       "ClearBuffer, ToggleClickSound, ToggleClickVibrate, ToggleS2T, ToggleEnglishMode, "
       "EnableQuanpin, OpenEmojiPanel, NextKeyboard, ToggleFloatingKeyboard"},
      {"#颜文字#快捷短语#便签#隐私模式#字数统计#数据管理#大团结#四码上屏#顶字上屏", false, false, 0,
       "ClearBuffer, OpenKaomojiPanel, OpenPhrasePanel, ToggleNoteMode, TogglePrivacyMode, "
       "OpenKeyLoggerPanel, OpenDataManagePanel, OpenBigUnionPanel, SetFourCodeMode(mode=1), "
       "SetFourCodeMode(mode=2)"},
      // Case and exact spelling matter; selection words inside a line are text.
      {"#首选#粘贴", false, false, 3, "ClearBuffer, InsertText(text=#首选), Paste"},
  });
}

// The offset is the negated length before the caret for "#行首" and the plain length after it for
// "#行尾".
TEST(ShortcutParserTest, LineStartAndEndAskTheContextPerOccurrence) {
  ShortcutParser parser;
  FakeContext context;
  EXPECT_EQ(parser.parse("#行首", context, false).toString(),
            "ParseResult(commands=[ClearBuffer, MoveCursor(offset=0)], handled=true)");
  context.before = 5;
  context.after = 7;
  EXPECT_EQ(parser.parse("#行首x#行尾#行首", context, false).toString(),
            "ParseResult(commands=[ClearBuffer, MoveCursor(offset=-5), InsertText(text=x), "
            "MoveCursor(offset=7), MoveCursor(offset=-5)], handled=true)");
  // One call from the first parse, which got no length, plus two from the second line, where "#行首"
  // occurs twice: the answer is not cached between occurrences.
  EXPECT_EQ(context.beforeCalls, 3);
  EXPECT_EQ(context.afterCalls, 1);

  // A nonsensical length from the host must not overflow the negation.
  context.before = std::numeric_limits<int32_t>::min();
  // Negating -2147483648 would give 2147483648, one more than int32_t can hold, so the expected
  // offset is the largest value, 2147483647.
  ShortcutParser::ParseResult result = parser.parse("#行首", context, false);
  // ASSERT ends the test here if the last command is of another type, so the next statement
  // doesn't dereference a null pointer.
  ASSERT_NE(result.commands.back().as<C::MoveCursor>(), nullptr);
  EXPECT_EQ(result.commands.back().as<C::MoveCursor>()->offset,
            std::numeric_limits<int32_t>::max());
}

// The link word counts only at the start of the line; after "x" it is text. A link with nothing
// but blanks behind it still gives OpenUrl with an empty url, and a byte that is not valid UTF-8
// stays in the url unchanged.
TEST(ShortcutParserTest, Links) {
  runCases({
      {"#链接  abc  ", false, false, 0, "ClearBuffer, OpenUrl(url=abc)"},
      {"#链接", false, false, 0, "ClearBuffer, OpenUrl(url=)"},
      {"#链接 \t\r\n", false, false, 0, "ClearBuffer, OpenUrl(url=)"},
      // Ideographic space, no-break space and a line separator trim too; inner
      // blanks stay.
      {"#链接\u3000\u00A0a b\u2028", false, false, 0, "ClearBuffer, OpenUrl(url=a b)"},
      {"#链接 a#退格", false, false, 0, "ClearBuffer, OpenUrl(url=a#退格)"},
      {"x#链接y", false, false, 0, "ClearBuffer, InsertText(text=x), InsertText(text=#链接y)"},
      {"#链接\xff", false, false, 0, "ClearBuffer, OpenUrl(url=\xff)"},
  });
}

// The bytes e4 bd are the first two of a three-byte UTF-8 character; they must come through
// unchanged, and the macro after them must still be found. The string with a NUL is built with its
// length of 3, since a plain literal would end at the NUL and test only "a".
TEST(ShortcutParserTest, MalformedTextIsKeptAsText) {
  runCases({
      {"\xe4\xbd#粘贴\xff", false, false, 0,
       "ClearBuffer, InsertText(text=\xe4\xbd), Paste, InsertText(text=\xff)"},
      {std::string("a\0b", 3), false, false, 0,
       "ClearBuffer, InsertText(text=" + std::string("a\0b", 3) + ")"},
  });
}

}  // namespace
}  // namespace zanvo
