/*
 * Pins the text forms, names, equality and hashes of commands, and the same for the parser's
 * result type that holds a list of them. The expected hashes are worked out by hand or rebuilt
 * from the shared hash helpers, so a change to the formula fails here even if equal values still
 * hash alike.
 */
#include "engine/shortcut/shortcut_command.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "engine/constant/value_hash.h"
#include "engine/shortcut/shortcut_parser.h"

namespace zanvo {
namespace {

using C = ShortcutCommand;

TEST(ShortcutCommandTest, TextForms) {
  // Each command is built from a bare member through the implicit constructor. Field values are
  // printed raw, without quotes or escapes, so a line feed appears as itself.
  const std::pair<ShortcutCommand, std::string> cases[] = {
      {C::InsertText{"abc"}, "InsertText(text=abc)"},
      {C::InsertText{"\n"}, "InsertText(text=\n)"},
      {C::InsertText{""}, "InsertText(text=)"},
      {C::Delete{3}, "Delete(count=3)"},
      {C::MoveCursor{-1}, "MoveCursor(offset=-1)"},
      {C::MoveCursor{std::numeric_limits<int32_t>::min()}, "MoveCursor(offset=-2147483648)"},
      {C::SelectCandidate{9}, "SelectCandidate(index=9)"},
      {C::AppendToBuffer{"_"}, "AppendToBuffer(char=_)"},
      {C::SetFourCodeMode{4}, "SetFourCodeMode(mode=4)"},
      {C::SetPuncMode{2}, "SetPuncMode(mode=2)"},
      {C::OpenEditorTab{0}, "OpenEditorTab(tabIndex=0)"},
      {C::OpenUrl{"https://a.b/?q=#x"}, "OpenUrl(url=https://a.b/?q=#x)"},
      {C::DelayedDelete{1, 100}, "DelayedDelete(count=1, delayMs=100)"},
      {C::DelayedDelete{-2, int64_t{1} << 40}, "DelayedDelete(count=-2, delayMs=1099511627776)"},
      {C::Unsupported{"#振动"}, "Unsupported(macroName=#振动)"},
      // Members without fields print as their name.
      {C::ClearBuffer{}, "ClearBuffer"},
      {C::CommitBufferOrFirstCandidate{}, "CommitBufferOrFirstCandidate"},
      {C::ToggleS2T{}, "ToggleS2T"},
      {C::NoOp{}, "NoOp"},
  };
  for (const auto& [command, text] : cases) EXPECT_EQ(command.toString(), text);
}

// Samples names at the start, in the middle and at the end of the variant. A name missing or out
// of place in the table shifts those after it, so the later samples catch it.
TEST(ShortcutCommandTest, NamesFollowDeclarationOrder) {
  EXPECT_EQ(std::variant_size_v<C::Member>, 34u);
  EXPECT_EQ(ShortcutCommand(C::InsertText{}).name(), "InsertText");
  EXPECT_EQ(ShortcutCommand(C::OpenBigUnionPanel{}).name(), "OpenBigUnionPanel");
  EXPECT_EQ(ShortcutCommand(C::OpenEditorTab{}).name(), "OpenEditorTab");
  EXPECT_EQ(ShortcutCommand(C::Paste{}).name(), "Paste");
  EXPECT_EQ(ShortcutCommand(C::NoOp{}).name(), "NoOp");
  EXPECT_EQ(ShortcutCommand(C::NoOp{}).index(), 33u);
}

TEST(ShortcutCommandTest, EqualityAndHash) {
  EXPECT_EQ(ShortcutCommand(C::InsertText{"a"}), ShortcutCommand(C::InsertText{"a"}));
  EXPECT_EQ(ShortcutCommand(C::InsertText{"a"}).hashCode(), hashText(std::string_view("a")));
  EXPECT_NE(ShortcutCommand(C::InsertText{"a"}), ShortcutCommand(C::InsertText{"b"}));
  // Equal fields in different members are different commands.
  EXPECT_NE(ShortcutCommand(C::SetPuncMode{1}), ShortcutCommand(C::SetFourCodeMode{1}));
  // The text is the same in both, so their hashes are equal too, and only the member's type makes
  // them differ.
  EXPECT_NE(ShortcutCommand(C::InsertText{"x"}), ShortcutCommand(C::OpenUrl{"x"}));
  // Field-less members: every instance is the same command.
  EXPECT_EQ(ShortcutCommand(C::ClearBuffer{}), ShortcutCommand(C::ClearBuffer{}));
  EXPECT_EQ(ShortcutCommand(C::ClearBuffer{}).hashCode(),
            ShortcutCommand(C::ClearBuffer{}).hashCode());
  EXPECT_NE(ShortcutCommand(C::ClearBuffer{}), ShortcutCommand(C::Paste{}));

  // A single integer field is its own hash, sign included.
  EXPECT_EQ(ShortcutCommand(C::MoveCursor{-5}).hashCode(), -5);
  EXPECT_EQ(ShortcutCommand(C::OpenEditorTab{3}).hashCode(), 3);
  EXPECT_EQ(ShortcutCommand(C::DelayedDelete{1, 100}).hashCode(), 31 + 100);
  // The 64-bit delay folds its halves together.
  const int64_t delay = (int64_t{5} << 32) | 3;
  // The high half is 5 and the low half 3, so the fold gives 6 and the total is 2 * 31 + 6 = 68.
  EXPECT_EQ(ShortcutCommand(C::DelayedDelete{2, delay}).hashCode(), 62 + (5 ^ 3));
  // Both halves of -1 have all bits set and cancel out to 0.
  EXPECT_EQ(ShortcutCommand(C::DelayedDelete{0, -1}).hashCode(), 0);

  // The two equal insertions collapse into one, which needs the std::hash specialisation and
  // equality to agree.
  std::unordered_set<ShortcutCommand> set = {C::InsertText{"a"}, C::InsertText{"a"},
                                             C::ClearBuffer{}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(ShortcutCommandTest, HostTellsMembersApartByType) {
  ShortcutCommand command = C::DelayedDelete{1, 100};
  EXPECT_TRUE(command.is<C::DelayedDelete>());
  EXPECT_FALSE(command.is<C::Delete>());
  // Must hold before the next line follows the pointer.
  ASSERT_NE(command.as<C::DelayedDelete>(), nullptr);
  EXPECT_EQ(command.as<C::DelayedDelete>()->delayMs, 100);
  EXPECT_EQ(command.as<C::Delete>(), nullptr);
}

TEST(ParseResultTest, TextEqualityAndHash) {
  using Result = ShortcutParser::ParseResult;
  // A default result has no commands and counts as not handled, which is also what parsing an
  // empty line returns.
  EXPECT_EQ(Result{}.toString(), "ParseResult(commands=[], handled=false)");
  Result a{{C::ClearBuffer{}, C::InsertText{"a"}}, true};
  EXPECT_EQ(a.toString(), "ParseResult(commands=[ClearBuffer, InsertText(text=a)], handled=true)");

  Result swapped{{C::InsertText{"a"}, C::ClearBuffer{}}, true};
  // The order of the commands is part of the value, as the host runs them in that order.
  EXPECT_NE(a, swapped);
  EXPECT_EQ(a, (Result{{C::ClearBuffer{}, C::InsertText{"a"}}, true}));
  EXPECT_NE(a, (Result{{C::ClearBuffer{}, C::InsertText{"a"}}, false}));

  // Recomputes the list's hash from the command hashes, so the next check isolates how the flag is
  // mixed in.
  const int32_t list = hashList(a.commands, [](const C& c) { return c.hashCode(); });
  EXPECT_EQ(a.hashCode(), static_cast<int32_t>(31u * static_cast<uint32_t>(list) + 1231u));
  // An empty list hashes to 1, which gives 31 + 1237 = 1268.
  EXPECT_EQ(Result{}.hashCode(), 31 * 1 + 1237);
}

}  // namespace
}  // namespace zanvo
