/*
 * Checks the expansion of "#" tokens in a text and the candidate lists made from short typed
 * codes, against clocks fixed at a known instant. A MacroClock pairs a function that returns the
 * instant with a zone name, so a test sets both and the wanted strings can be exact. Most cases
 * use Tuesday 2024-03-05 in Shanghai and differ in the time of day. The tests on the default zone
 * and the default clock depend on the process environment and the real time instead.
 */
#include "engine/shortcut/datetime_macro.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zanvo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::system_clock;

// Adds the time of day to a count of days since the Unix epoch, so no time zone, and no TZ
// setting, affects the result.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(std::chrono::year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

// A clock fixed at a local time of Asia/Shanghai (UTC+8 all year).
MacroClock shanghai(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  // Taking eight hours off turns the local time into the UTC instant: 15:07:09 in Shanghai is
  // 07:07:09 UTC. The instant is computed once, when the lambda is made, so repeated readings
  // agree.
  return MacroClock{[t = utc(y, mo, d, h, mi, s) - hours(8)] { return t; }, "Asia/Shanghai"};
}

// `want` is the whole expected output, including the literal text around the tokens.
struct Expansion {
  std::string text;
  std::string want;
};

// A failed case prints its input and the loop goes on, so one run shows every failing row.
void expectExpansions(const MacroClock& clock, const std::vector<Expansion>& cases) {
  for (const Expansion& c : cases) EXPECT_EQ(withDatetimeMacro(c.text, clock), c.want) << c.text;
}

// Keeps the order of the list, so comparing the result also checks the order in which candidates
// are offered.
std::vector<std::string> tables(const CodeTableList& list) {
  std::vector<std::string> out;
  for (const CodeTablePtr& ct : list) out.push_back(ct->table);
  return out;
}

TEST(DatetimeMacroTest, ReadsTheClockOnlyForTextWithHash) {
  int reads = 0;
  // The lambda counts in a local of the test through a reference, so `counting` must not outlive
  // `reads`.
  MacroClock counting{[&reads] {
                        ++reads;
                        return utc(2024, 3, 5, 7, 7, 9);
                      },
                      "UTC"};
  EXPECT_EQ(withDatetimeMacro("abc", counting), "abc");
  EXPECT_EQ(withDatetimeMacro("", counting), "");
  EXPECT_EQ(reads, 0);
  // Five tokens in one text raise the count from 0 to 1. With a reading per token, a text expanded
  // across a second boundary could mix two times.
  EXPECT_EQ(withDatetimeMacro("#yyyy #HH:#mm:#ss #E", counting), "2024 07:07:09 二");
  EXPECT_EQ(reads, 1) << "one reading serves every token of a call";
}

// Day 5, minute 7 and second 9 have one digit, so a padded token and its short form differ: "#mm"
// gives 07 and "#m" gives 7. Hour 15 separates the 24-hour "#H" from the 12-hour "#h", which gives
// 3.
TEST(DatetimeMacroTest, TokensOnATuesdayAfternoon) {
  expectExpansions(shanghai(2024, 3, 5, 15, 7, 9),
                   {
                       {"#yyyy年#MM月#dd日 #HH:#mm:#ss", "2024年03月05日 15:07:09"},
                       {"#yy", "24"},
                       {"#M/#d", "3/5"},
                       {"#date", "2024年3月5日"},
                       {"#time", "15:07"},
                       {"#hh|#h|#H|#m|#s", "03|3|15|7|9"},
                       {"#E #e", "二 2"},
                       {"#pp #p #P", "下午 pm PM"},
                       {"星期#E", "星期二"},
                       {"#hh点#mm分", "03点07分"},
                   });
}

// "#time" leaves the hour unpadded but pads the minute, hence 9:05.
TEST(DatetimeMacroTest, MorningTime) {
  expectExpansions(shanghai(2024, 3, 5, 9, 5, 3),
                   {{"#time", "9:05"}, {"#HH #H #s #ss", "09 9 3 03"}});
}

TEST(DatetimeMacroTest, MidnightAndNoon) {
  // Hour 0 is written as 12 on the 12-hour clock but stays 0 on the 24-hour one, and "#time"
  // follows the latter.
  expectExpansions(shanghai(2024, 3, 5, 0, 30, 0), {{"#h", "12"},
                                                    {"#hh", "12"},
                                                    {"#H", "0"},
                                                    {"#HH", "00"},
                                                    {"#time", "0:30"},
                                                    {"#pp #p #P", "上午 am AM"}});
  // Noon also shows 12 but already counts as afternoon, so hour 12 must not be reduced to 0 or
  // marked as morning.
  expectExpansions(shanghai(2024, 3, 5, 12, 0, 0),
                   {{"#h #hh #H", "12 12 12"}, {"#pp #p #P", "下午 pm PM"}});
  // The last second before noon and the first full hour after it pin both sides of the change: 11
  // is still morning, and 13 becomes 1.
  expectExpansions(shanghai(2024, 3, 5, 11, 59, 59), {{"#h #pp", "11 上午"}});
  expectExpansions(shanghai(2024, 3, 5, 13, 0, 0), {{"#h #hh", "1 01"}});
  expectExpansions(shanghai(2024, 3, 5, 23, 0, 0), {{"#h #P", "11 PM"}});
}

TEST(DatetimeMacroTest, Weekdays) {
  struct Day {
    unsigned day;
    std::string name;
    std::string number;
  };
  // 2024-03-04 is a Monday.
  const Day week[] = {{4, "一", "1"}, {5, "二", "2"}, {6, "三", "3"}, {7, "四", "4"},
                      {8, "五", "5"}, {9, "六", "6"}, {10, "日", "7"}};
  // Sunday is the case to watch: its number is 7, not 0, and its name is 日 rather than a numeral.
  for (const Day& d : week) {
    EXPECT_EQ(withDatetimeMacro("#E#e", shanghai(2024, 3, d.day, 8, 0, 0)), d.name + d.number)
        << d.day;
  }
}

TEST(DatetimeMacroTest, TwoDigitYears) {
  // The year is cut to its last two digits and keeps a leading zero, so 2005 gives 05, not 5.
  EXPECT_EQ(withDatetimeMacro("#yy", shanghai(2005, 6, 1, 8, 0, 0)), "05");
  // This instant is still 1999-12-31 16:00 in UTC, so the year must be taken after converting to
  // the clock's zone.
  EXPECT_EQ(withDatetimeMacro("#yy/#yyyy", shanghai(2000, 1, 1, 0, 0, 0)), "00/2000");
  EXPECT_EQ(withDatetimeMacro("#MM-#dd", shanghai(2024, 12, 31, 0, 0, 0)), "12-31");
}

TEST(DatetimeMacroTest, EscapesAndPrefixes) {
  // At each "#" the longest matching token wins and the rest stays as text: "#yyy" is "#yy" plus
  // "y", and "#dat" falls back to "#d" plus "at". A pair "##" is consumed first, so "###yyyy" is a
  // literal "#" followed by the token "#yyyy". Letters in the wrong case, such as "#Y", are left
  // alone.
  expectExpansions(shanghai(2024, 3, 5, 15, 7, 9), {
                                                       {"##", "#"},
                                                       {"##yyyy", "#yyyy"},
                                                       {"###yyyy", "#2024"},
                                                       {"{-#-}", "#"},
                                                       {"a{-#-}b #yyyy", "a#b 2024"},
                                                       {"#yyy", "24y"},
                                                       {"#Mon", "3on"},
                                                       {"#dd", "05"},
                                                       {"#ddd", "05d"},
                                                       {"#dat", "5at"},
                                                       {"#x", "#x"},
                                                       {"#", "#"},
                                                       {"#Y #D #S", "#Y #D #S"},
                                                   });
  // "{-#-}" is only replaced at the end, so it never produces a token.
  EXPECT_EQ(withDatetimeMacro("{-#-}yyyy#", shanghai(2024, 3, 5, 15, 7, 9)), "#yyyy#");
}

TEST(DatetimeMacroTest, ZonesAtOneInstant) {
  // 23:30 UTC on Tuesday is already Wednesday morning in Shanghai.
  const system_clock::time_point instant = utc(2024, 3, 5, 23, 30, 0);
  // The inner lambda copies the instant, so each clock stands by itself and only the zone differs
  // between them.
  auto at = [&](std::string zone) { return MacroClock{[=] { return instant; }, zone}; };
  const std::string format = "#yyyy-#MM-#dd #HH:#mm #E";
  EXPECT_EQ(withDatetimeMacro(format, at("UTC")), "2024-03-05 23:30 二");
  EXPECT_EQ(withDatetimeMacro(format, at("Asia/Shanghai")), "2024-03-06 07:30 三");
  EXPECT_EQ(withDatetimeMacro(format, at("America/New_York")), "2024-03-05 18:30 二");
  // An offset of five and a half hours moves the minutes as well: 23:30 becomes 05:00 on the next
  // day.
  EXPECT_EQ(withDatetimeMacro(format, at("Asia/Kolkata")), "2024-03-06 05:00 三");
  // Summer time in New York (from 2024-03-10) moves the clock by an hour.
  EXPECT_EQ(withDatetimeMacro("#HH:#mm", MacroClock{[] { return utc(2024, 7, 1, 12, 0, 0); },
                                                    "America/New_York"}),
            "08:00");
  // An unknown zone counts as UTC rather than failing.
  EXPECT_EQ(withDatetimeMacro(format, at("Nowhere/Atlantis")), "2024-03-05 23:30 二");
}

// Sets TZ for one test and restores it afterwards.
class ScopedTz {
 public:
  // Changes the environment of the whole process, so nothing else may depend on TZ while an
  // instance lives.
  explicit ScopedTz(const char* value) {
    // The old value is copied because the pointer from getenv may become invalid once setenv runs.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", value, 1);
  }
  ~ScopedTz() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // A variable that was not set before is removed again, which differs from leaving it set to
      // an empty value.
      unsetenv("TZ");
    }
  }

 private:
  // Absent when TZ was not set at construction.
  std::optional<std::string> old_;
};

TEST(DatetimeMacroTest, DefaultZoneIsReadPerCall) {
  // One clock object serves both blocks, so a zone remembered from the first expansion would make
  // the second fail.
  const MacroClock local{[] { return utc(2024, 3, 5, 23, 30, 0); }, ""};
  {
    // 23:30 UTC is 08:30 on the 6th in Tokyo.
    ScopedTz tz("Asia/Tokyo");
    EXPECT_EQ(withDatetimeMacro("#dd #HH", local), "06 08");
  }
  {
    // TZ may also be a colon followed by the path of a zone file. The same instant is 18:30 on the
    // 5th in New York.
    ScopedTz tz(":/usr/share/zoneinfo/America/New_York");
    EXPECT_EQ(withDatetimeMacro("#dd #HH", local), "05 18");
  }
}

TEST(DatetimeMacroTest, SystemClockByDefault) {
  // Nothing to compare against but the shape: four digits of a plausible year.
  std::string year = withDatetimeMacro("#yyyy");
  // Stops the test on a wrong length, before the text is parsed as a number.
  ASSERT_EQ(year.size(), 4u);
  EXPECT_GE(std::stoi(year), 2024);
}

TEST(BufferMacroTest, Lists) {
  const MacroClock clock = shanghai(2024, 3, 5, 15, 7, 9);
  using Texts = std::vector<std::string>;
  // The order is part of the expectation: the 12-hour form comes first, then the 24-hour form,
  // then the one with seconds.
  const Texts time = {"03点07分", "15:07", "15:07:09"};
  const Texts date = {"5号", "3月5日", "2024-03-05"};
  const Texts weekday = {"星期二", "二"};
  EXPECT_EQ(tables(do_sj(clock)), time);
  EXPECT_EQ(tables(do_rq(clock)), date);
  EXPECT_EQ(tables(do_xq(clock)), weekday);

  struct Case {
    std::string buffer;
    KeyboardLayout layout;
    Texts want;
  };
  // Some codes depend on the layout: "tq" gives dates on Key17_2 but nothing on Key17 or Qwerty,
  // while "fl", "ln" and "en" give lists on Key17. The last rows show that a code must match whole
  // and in lower case, since "SJ", "s" and "sj " with a trailing space yield nothing.
  const Case cases[] = {
      {"sj", KeyboardLayout::Qwerty, time},    {"osj", KeyboardLayout::Qwerty, time},
      {"rq", KeyboardLayout::Qwerty, date},    {"orq", KeyboardLayout::Key9, date},
      {"xq", KeyboardLayout::Qwerty, weekday}, {"oxq", KeyboardLayout::Dvorak, weekday},
      {"tq", KeyboardLayout::Key17_2, date},   {"tq", KeyboardLayout::Qwerty, {}},
      {"tq", KeyboardLayout::Key17, {}},       {"fl", KeyboardLayout::Key17, time},
      {"ln", KeyboardLayout::Key17, date},     {"en", KeyboardLayout::Key17, weekday},
      {"fl", KeyboardLayout::Qwerty, {}},      {"ln", KeyboardLayout::Key17_2, {}},
      {"en", KeyboardLayout::Qwerty, {}},      {"SJ", KeyboardLayout::Qwerty, {}},
      {"sj ", KeyboardLayout::Qwerty, {}},     {"s", KeyboardLayout::Qwerty, {}},
      {"", KeyboardLayout::Qwerty, {}},
  };
  for (const Case& c : cases) {
    // The last input is set in every row and wanted in none, so it would show up if it leaked into
    // these lists.
    EXPECT_EQ(tables(bufferMacro(c.buffer, "上次", c.layout, clock)), c.want)
        << c.buffer << " " << keyboardLayoutName(c.layout);
  }
}

TEST(BufferMacroTest, CandidateRecords) {
  CodeTableList list =
      bufferMacro("sj", "", KeyboardLayout::Qwerty, shanghai(2024, 3, 5, 15, 7, 9));
  ASSERT_EQ(list.size(), 3u);
  for (const CodeTablePtr& ct : list) {
    EXPECT_EQ(ct->code, "");
    EXPECT_EQ(ct->weight, 0);
    EXPECT_FALSE(ct->isContact());
    EXPECT_EQ(ct->from, FromSet({FromType::SJRQ}));
    EXPECT_FALSE(ct->panelTable.has_value());
  }
}

TEST(BufferMacroTest, RepeatsTheLastInput) {
  // With nothing committed before, there is nothing to repeat, and the list is empty rather than
  // holding an empty candidate.
  EXPECT_TRUE(bufferMacro("z", "", KeyboardLayout::Qwerty).empty());
  CodeTableList list = bufferMacro("z", "你好", KeyboardLayout::Qwerty);
  // Ends the test if the list is empty, since the next lines index its first element.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->table, "你好");
  EXPECT_EQ(list[0]->code, "");
  EXPECT_EQ(list[0]->from, FromSet({FromType::SJRQ}));
  // The last input is committed as it is, tokens and all.
  EXPECT_EQ(bufferMacro("z", "#yyyy", KeyboardLayout::Qwerty)[0]->table, "#yyyy");
  // Only the exact code "z" repeats; a longer run of the letter does not.
  EXPECT_TRUE(bufferMacro("zz", "你好", KeyboardLayout::Qwerty).empty());
}

}  // namespace
}  // namespace zanvo
