// Typing into fields whose text does not simply grow by the keys typed, on
// a virtual X server (scripts/with-xvfb) through a private IBus daemon: GTK 3
// text views in insert and overwrite mode, entries with a length limit,
// inline completion, an upper-casing filter and a filter that refuses
// digits (gtk_field.py), and the quotes typed after a selection or a focus
// that came back, in GTK and in Qt's line edit. Keys come from xdotool at
// full speed (and 10 ms apart).

#include <memory>
#include <string>
#include <vector>

#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
#include "engine/testing/sanitized_build.h"
#include "platform/utf8.h"


namespace zanvo {
namespace {

using ibus::testing::runLoopUntil;
using typing_testing::run;
using typing_testing::qtOverIBus;
using typing_testing::xdotool;
using zanvo::testing::selectOurEngine;
using App = zanvo::testing::TestApp;
using XvfbFieldKindsTest = typing_testing::XvfbTypingFixture;

// A window of gtk_field.py with the focus.
std::unique_ptr<App> startGtkField(const std::string& title, const std::string& kind, const std::string& argument) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GTK_IM_MODULE", "ibus");
  auto field = std::make_unique<App>("/usr/bin/python3",
                                     QStringList{ZANVO_GTK_FIELD, QString::fromStdString(title),
                                                 QString::fromStdString(kind), QString::fromStdString(argument)},
                                     env);
  const std::string window =
      run("xdotool", {"search", "--sync", "--onlyvisible", "--name", QString::fromStdString(title)});
  if (!window.empty()) xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  return field;
}

// The field's last "text" line after `from`.
std::string lastText(App& field, size_t from) {
  const std::string out = "\n" + field.output().substr(from);
  const size_t at = out.rfind("\ntext ");
  if (at == std::string::npos) return {};
  const size_t start = at + 6;
  return out.substr(start, out.find('\n', start) - start);
}

QStringList keys(const std::vector<std::string>& names) {
  QStringList list{"key", "--delay", "0"};
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list;
}

// Digits (and English letters) the input method passes back to the field
// as keys, between words it commits: in every kind of field each key keeps
// its place and no letter of a word is lost, however the field types the
// key. The program is busy (the passed keys reach the field late, as with a
// long event queue), so the field acts on the key while the next word is
// composed: GTK's text view in overwrite mode resets the input method then.
TEST_F(XvfbFieldKindsTest, EveryKindOfFieldKeepsEveryKeyInItsPlace) {
  // Keys up to a word begun, the passed key the field then acts on, and
  // the rest.
  const struct Keys {
    std::vector<std::string> first;
    std::string passed;
    std::vector<std::string> rest;
  } digitsAndWords{{"1", "n", "i"}, "1", {"space", "2", "h", "a", "o", "space", "3"}},
      englishThenWord{{"Shift_L", "a", "b", "Shift_L", "n", "i"}, "b", {"space"}};
  const struct {
    const char* kind;
    const char* argument;
    const Keys& keys;
    const char* expected;
  } cases[] = {
      {"view", "abcdefgh", digitsAndWords, "1你2好3abcdefgh"},
      {"overwrite", "abcdefgh", digitsAndWords, "1你2好3fgh"},
      {"limit", "5", digitsAndWords, "1你2好3"},
      {"complete", "1你2好3xyz", digitsAndWords, "1你2好3xyz"},
      {"refuse", "0123456789", digitsAndWords, "你好"},
      {"upper", "", englishThenWord, "AB你"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string title = std::string("zanvo-field-") + c.kind;
    std::unique_ptr<App> field = startGtkField(title, c.kind, c.argument);
    ASSERT_TRUE(field->says("ready")) << field->output() << field->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    // Later than the next keys come, within the limit of a wait for keys
    // that never show (PassedKeyOrder::kLimit, 300 ms).
    field->write("slow-sent-keys 100");
    ASSERT_TRUE(field->says("slow 100")) << field->output() << field->errors();
    const size_t from = field->mark();
    xdotool(keys(c.keys.first));
    ASSERT_TRUE(field->says("preedit ni", from)) << field->output().substr(from) << daemon_->output();
    ASSERT_TRUE(field->says("key " + c.keys.passed, from)) << field->output().substr(from);
    xdotool(keys(c.keys.rest));
    const std::string expected = c.expected;
    const bool whole = runLoopUntil([&] { return lastText(*field, from) == expected; });
    EXPECT_TRUE(whole) << lastText(*field, from) << "\n" << field->output().substr(from) << daemon_->output();
    field.reset();
  }
}

// Keys that come within milliseconds of each other (a fast burst, key
// rollover, a program typing for the user), at xdotool's full speed and
// 10 ms apart, each in a new field: a digit passed back keeps its place
// between words in every kind of field, a commit that deletes a character
// in overwrite mode (which resets the input method) leaves the next
// composition composing, a completion's fill-in (inline, with or without
// its list shown) is not taken for the digit typed after it, and
// punctuation waits for the caret key or BackSpace typed before it.
TEST_F(XvfbFieldKindsTest, KeysWithinMillisecondsKeepTheirOrderInEveryField) {
  const std::vector<std::string> wordsAndDigits = {"n", "i", "space", "1", "w", "o", "space",
                                                  "2", "h", "a", "o", "space", "3"};
  const std::vector<std::string> digitsAndWords = {"1", "n", "i", "space", "2", "h", "a", "o", "space", "3"};
  const struct {
    const char* kind;  // gtk_field.py's, or "qt" for Qt's line edit
    const char* argument;
    std::vector<std::string> keys;
    const char* expected;
  } rows[] = {
      // A word before a digit, in every kind of field that takes both.
      {"entry", "", wordsAndDigits, "你1我2好3"},
      {"qt", "", wordsAndDigits, "你1我2好3"},
      {"view", "", wordsAndDigits, "你1我2好3"},
      {"limit", "6", wordsAndDigits, "你1我2好3"},
      {"upper", "", wordsAndDigits, "你1我2好3"},
      {"refuse", "0123456789", wordsAndDigits, "你我好"},
      {"overwrite",
       "abcdefghijklmnop",
       {"n", "i", "h", "a", "o", "space", "w", "o", "s", "h", "i", "z", "h", "o", "n", "g", "g", "u", "o", "r", "e",
        "n", "space"},
       "你好我是中国人cdefghijklmnop"},
      {"complete-first", "1你2好3xyz", digitsAndWords, "1你2好3xyz"},
      {"complete-popup", "1你2好3xyz", digitsAndWords, "1你2好3xyz"},
      // A caret key, then punctuation: in GTK and Qt.
      {"entry", "", {"n", "i", "h", "a", "o", "space", "Left", "comma"}, "你，好"},
      {"qt", "", {"n", "i", "h", "a", "o", "space", "Left", "comma"}, "你，好"},
      {"entry", "", {"n", "i", "h", "a", "o", "space", "Left", "Left", "End", "comma"}, "你好，"},
      {"qt", "", {"n", "i", "h", "a", "o", "space", "Left", "Left", "End", "comma"}, "你好，"},
      // BackSpace, then punctuation.
      {"entry", "", {"n", "i", "h", "a", "o", "space", "BackSpace", "comma"}, "你，"},
      // Control+A selects what is there before the comma replaces it, and
      // nothing stays selected for the word after it.
      {"entry", "", {"n", "i", "h", "a", "o", "space", "ctrl+a", "comma", "n", "i", "space"}, "，你"},
      {"qt", "", {"n", "i", "h", "a", "o", "space", "ctrl+a", "comma", "n", "i", "space"}, "，你"},
  };
  // Each fault showed in some of the rounds only.
  const int rounds = zanvo::testing::repeats(3);
  for (const auto& row : rows) {
    for (const char* delay : zanvo::testing::keyDelays()) {
      for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(std::string(row.kind) + ", " + row.expected + ", " + delay + " ms, round " +
                     std::to_string(round));
        const bool qt = std::string(row.kind) == "qt";
        std::unique_ptr<App> field =
            qt ? std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus())
               : startGtkField("zanvo-fast-" + std::to_string(round), row.kind, row.argument);
        ASSERT_TRUE(field->says("ready")) << field->output() << field->errors();
        ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
        const size_t from = field->mark();
        QStringList keys{"key", "--delay", delay};
        for (const std::string& name : row.keys) keys << QString::fromStdString(name);
        xdotool(keys);
        const std::string expected = row.expected;
        const bool right = runLoopUntil([&] { return lastText(*field, from) == expected; });
        EXPECT_TRUE(right) << lastText(*field, from) << "\n" << field->output().substr(from) << daemon_->output();
        field.reset();
        if (!right) break;
      }
    }
  }
}

// The double quote pairs with the text before the caret, in GTK and in Qt,
// also where the field did not report what changed: after Control+A it
// replaces the whole text, so it opens; after the focus went to the next
// field and came back by Shift+Tab (which selects the text) and End ended
// the selection, it closes the one open before the caret.
TEST_F(XvfbFieldKindsTest, AQuotePairsWithTheTextBeforeTheCaretAfterASelectionOrARefocus) {
  for (const bool gtk : {true, false}) {
    for (const bool selectAll : {true, false}) {
      SCOPED_TRACE(std::string(gtk ? "GTK" : "Qt") + (selectAll ? ", Control+A" : ", refocus and End"));
      std::unique_ptr<App> field = gtk ? startGtkField("zanvo-quotes", "entry", "")
                                       : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
      ASSERT_TRUE(field->says("ready")) << field->output() << field->errors();
      ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
      size_t from = field->mark();
      xdotool(keys({"w", "o", "quotedbl", "n", "i", "h", "a", "o", "space"}));
      ASSERT_TRUE(field->says("text 我“你好", from)) << field->output().substr(from) << daemon_->output();
      from = field->mark();
      if (selectAll) {
        xdotool({"key", "ctrl+a"});
      } else {
        xdotool({"key", "Tab"});
        ASSERT_TRUE(field->says("focus out", from)) << field->output().substr(from);
        xdotool({"key", "shift+Tab"});
        ASSERT_TRUE(field->says("focus in", from)) << field->output().substr(from);
        xdotool({"key", "End"});
        // The quote is about the text before the caret, not about speed: a
        // key that changes no text holds a commit behind it only so long.
        if (gtk) ASSERT_TRUE(field->says("key End", from)) << field->output().substr(from);
      }
      xdotool({"key", "quotedbl"});
      const std::string expected = selectAll ? "“" : "我“你好”";
      EXPECT_TRUE(field->says("text " + expected, from)) << field->output().substr(from) << daemon_->output();
      field.reset();
    }
  }
}

}  // namespace
}  // namespace zanvo
