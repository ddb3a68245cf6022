// Date and time macros: tokens such as "#yyyy" or "#HH" in phrases and
// boot-button lines, and the ready-made time, date and weekday candidates for
// the buffers "sj", "rq" and "xq".
//
// Tokens, replaced in this order (longer tokens before their prefixes; "##"
// escapes a "#"):
//   ##      a literal "#"            #time   hour:minute2 (9:05)
//   #yyyy   year (2024)              #hh #h  12-hour clock, two digits / bare
//   #yy     year mod 100, 2 digits   #HH #H  24-hour clock, two digits / bare
//   #MM #M  month, 2 digits / bare   #mm #m  minute, two digits / bare
//   #dd #d  day, 2 digits / bare     #ss #s  second, two digits / bare
//   #date   2024年3月5日             #E #e   weekday 日一…六 / 1…7 (Sunday 7)
//   #pp #p #P  上午/下午, am/pm, AM/PM
// A literal "{-#-}" also comes out as "#" (it is the escape's stand-in).
//
// Every call reads the clock once and converts it to the zone it names at
// that moment, so a change of the system zone shows at the next call.
//
// Thread-safety: stateless; every function may run on any thread.
#ifndef ZANVO_ENGINE_SHORTCUT_DATETIME_MACRO_H_
#define ZANVO_ENGINE_SHORTCUT_DATETIME_MACRO_H_

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "engine/constant/code_table.h"
#include "engine/constant/keyboard_layout.h"

namespace zanvo {

// Where the macros take "now" from. The default is the system clock in the
// system's local zone (the TZ variable when set, else the system setting).
struct MacroClock {
  // Empty: the system clock.
  std::function<std::chrono::system_clock::time_point()> now;
  // A time-zone database name such as "Asia/Shanghai"; empty: the local zone.
  // An unknown name falls back to UTC.
  std::string zone;
};

// `text` with every date and time token replaced; a text without "#" comes
// back unchanged without reading the clock.
std::string withDatetimeMacro(std::string_view text, const MacroClock& clock = {});

// The candidates for a whole composition buffer:
//   "sj", "osj"            time list  (03点07分, 15:07, 15:07:09)
//   "rq", "orq"            date list  (5号, 3月5日, 2024-03-05)
//   "xq", "oxq"            weekday list (星期二, 二)
//   "tq"                   date list, only with Key17_2
//   "fl" / "ln" / "en"     time / date / weekday list, only with Key17
//   "z"                    `lastInputString` again, when not empty
// Anything else, or a matching buffer whose layout does not fit, gives an
// empty list. Buffers compare exactly. Each candidate has code "", weight 0
// and source {SJRQ}.
CodeTableList bufferMacro(std::string_view buffer, std::string_view lastInputString,
                          KeyboardLayout keyboardLayout, const MacroClock& clock = {});

// The time, date and weekday lists; each entry reads the clock on its own.
CodeTableList do_sj(const MacroClock& clock = {});
CodeTableList do_rq(const MacroClock& clock = {});
CodeTableList do_xq(const MacroClock& clock = {});

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SHORTCUT_DATETIME_MACRO_H_
