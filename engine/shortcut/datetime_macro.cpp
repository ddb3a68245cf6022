/*
 * Turns date and time tokens in a text into values from one clock reading, and builds the
 * candidate lists for the shortcut buffers. A buffer and keyboard layout select a list, whose
 * templates are expanded one by one through the same token replacement that other callers use on
 * their own text. Each replacement first resolves the zone, then splits the local time into
 * fields, then applies an ordered table of substitutions. Nothing is kept between calls.
 */
#include "engine/shortcut/datetime_macro.h"

#include <date/date.h>
#include <date/tz.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <utility>

namespace zanvo {
namespace {

// The local date and time of one reading of the clock.
struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  unsigned weekday;  // 0 Sunday ... 6 Saturday
};

// The zone named by TZ (as the C library reads it: an optional ":" and maybe
// a path into the zone database), else the system's zone.
const date::time_zone* localZone() {
  const char* tz = std::getenv("TZ");
  // An empty TZ counts as unset.
  if (tz == nullptr || *tz == '\0') return date::current_zone();
  std::string_view name(tz);
  if (name.starts_with(':')) name.remove_prefix(1);
  constexpr std::string_view kZoneinfo = "zoneinfo/";
  // Cuts everything up to and including the marker, so ":/usr/share/zoneinfo/Asia/Shanghai"
  // becomes "Asia/Shanghai". A plain zone name has no marker and passes unchanged.
  if (size_t at = name.find(kZoneinfo); at != std::string_view::npos) {
    name.remove_prefix(at + kZoneinfo.size());
  }
  return date::locate_zone(name);
}

// The zone is looked up per call, so a changed system zone applies at once.
// A zone that cannot be found counts as UTC: the macros never fail.
const date::time_zone* zoneFor(const MacroClock& clock) {
  try {
    return clock.zone.empty() ? localZone() : date::locate_zone(clock.zone);
  } catch (const std::exception&) {
    // Null tells readClock to apply no offset.
    return nullptr;
  }
}

LocalTime readClock(const MacroClock& clock) {
  // An empty std::function throws when called, hence the test first.
  auto now = clock.now ? clock.now() : std::chrono::system_clock::now();
  auto seconds = date::floor<std::chrono::seconds>(now);
  const date::time_zone* zone = zoneFor(clock);
  // Without a zone the UTC count is relabelled as local time, which amounts to offset zero.
  date::local_seconds local =
      zone ? zone->to_local(seconds) : date::local_seconds(seconds.time_since_epoch());
  // Floor rounds towards the past even before 1970, so the time of day left after subtracting the
  // day stays between 0 and 24 hours.
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd(day);
  date::hh_mm_ss<std::chrono::seconds> tod(local - day);
  return LocalTime{
      static_cast<int>(ymd.year()),
      static_cast<int>(static_cast<unsigned>(ymd.month())),
      static_cast<int>(static_cast<unsigned>(ymd.day())),
      static_cast<int>(tod.hours().count()),
      static_cast<int>(tod.minutes().count()),
      static_cast<int>(tod.seconds().count()),
      date::weekday(day).c_encoding(),
  };
}

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// Goes left to right once and continues after each match in the original text, so an inserted
// value is not searched for the same token again. The token must not be empty, or the search would
// never advance.
void replaceAll(std::string& text, std::string_view token, std::string_view value) {
  size_t at = text.find(token);
  if (at == std::string::npos) return;
  std::string out;
  size_t from = 0;
  for (; at != std::string::npos; at = text.find(token, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + token.size();
  }
  out.append(text, from);
  text = std::move(out);
}

// Holds the place of an escaped "#" while the other tokens are replaced. Its own "#" is followed
// by "-", which starts no token, so "##d" becomes "{-#-}d" and finally "#d" instead of the day.
constexpr std::string_view kEscape = "{-#-}";
// Indexed by LocalTime::weekday, so Sunday has to come first.
constexpr std::array<std::string_view, 7> kWeekdayNames = {"日", "一", "二", "三",
                                                           "四", "五", "六"};

constexpr std::array<std::string_view, 3> kTimeTemplates = {"#hh点#mm分", "#HH:#mm", "#HH:#mm:#ss"};
constexpr std::array<std::string_view, 3> kDateTemplates = {"#d号", "#M月#d日", "#yyyy-#MM-#dd"};
constexpr std::array<std::string_view, 2> kWeekdayTemplates = {"星期#E", "#E"};

// Gives one candidate per template, in table order, so the order of the tables above is the order
// of the list.
template <size_t N>
CodeTableList expand(const std::array<std::string_view, N>& templates, const MacroClock& clock) {
  CodeTableList list;
  list.reserve(N);
  for (std::string_view t : templates) {
    list.push_back(makeCodeTable("", withDatetimeMacro(t, clock), 0, false, {FromType::SJRQ}));
  }
  return list;
}

}  // namespace

std::string withDatetimeMacro(std::string_view text, const MacroClock& clock) {
  std::string out(text);
  if (text.find('#') == std::string_view::npos) return out;

  const LocalTime t = readClock(clock);
  // Midnight and noon both show as 12, and 15 becomes 3.
  const int hour12 = t.hour == 0 ? 12 : t.hour > 12 ? t.hour - 12 : t.hour;
  const bool morning = t.hour < 12;
  const std::string year = std::to_string(t.year);
  const std::string month = std::to_string(t.month);
  const std::string day = std::to_string(t.day);
  const std::string hour = std::to_string(t.hour);

  // The order matters, since each step works on the result of the one before. The escape goes
  // first and is undone last. A longer token precedes its prefix: with "#d" ahead of "#date", day
  // 5 would give "5ate". Apart from the escape no value contains "#", so inserted text cannot
  // start a token. The double modulo for "#yy" keeps the result from 0 to 99 even for a negative
  // year.
  const std::pair<std::string_view, std::string> steps[] = {
      {"##", std::string(kEscape)},
      {"#yyyy", year},
      {"#yy", twoDigits((t.year % 100 + 100) % 100)},
      {"#MM", twoDigits(t.month)},
      {"#dd", twoDigits(t.day)},
      {"#M", month},
      {"#date", year + "年" + month + "月" + day + "日"},
      {"#d", day},
      {"#time", hour + ":" + twoDigits(t.minute)},
      {"#hh", twoDigits(hour12)},
      {"#HH", twoDigits(t.hour)},
      {"#mm", twoDigits(t.minute)},
      {"#ss", twoDigits(t.second)},
      {"#h", std::to_string(hour12)},
      {"#H", hour},
      {"#m", std::to_string(t.minute)},
      {"#s", std::to_string(t.second)},
      {"#E", std::string(kWeekdayNames[t.weekday])},
      {"#e", std::to_string(t.weekday == 0 ? 7 : t.weekday)},
      {"#pp", morning ? "上午" : "下午"},
      {"#p", morning ? "am" : "pm"},
      {"#P", morning ? "AM" : "PM"},
      {kEscape, "#"},
  };
  for (const auto& [token, value] : steps) replaceAll(out, token, value);
  return out;
}

CodeTableList do_sj(const MacroClock& clock) { return expand(kTimeTemplates, clock); }
CodeTableList do_rq(const MacroClock& clock) { return expand(kDateTemplates, clock); }
CodeTableList do_xq(const MacroClock& clock) { return expand(kWeekdayTemplates, clock); }

// Each layout-bound buffer returns at once, with an empty list when the layout does not match.
CodeTableList bufferMacro(std::string_view buffer, std::string_view lastInputString,
                          KeyboardLayout keyboardLayout, const MacroClock& clock) {
  if (buffer == "sj" || buffer == "osj") return do_sj(clock);
  if (buffer == "rq" || buffer == "orq") return do_rq(clock);
  if (buffer == "xq" || buffer == "oxq") return do_xq(clock);
  const bool key17 = keyboardLayout == KeyboardLayout::Key17;
  if (buffer == "tq")
    return keyboardLayout == KeyboardLayout::Key17_2 ? do_rq(clock) : CodeTableList();
  if (buffer == "fl") return key17 ? do_sj(clock) : CodeTableList();
  if (buffer == "ln") return key17 ? do_rq(clock) : CodeTableList();
  if (buffer == "en") return key17 ? do_xq(clock) : CodeTableList();
  if (buffer == "z" && !lastInputString.empty()) {
    // The last input goes in as it is, without macro expansion, so a "#d" in it stays "#d".
    return {makeCodeTable("", std::string(lastInputString), 0, false, {FromType::SJRQ})};
  }
  return {};
}

}  // namespace zanvo
