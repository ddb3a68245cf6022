/*
 * Writes a double in Chinese in two independent ways. The spelled-out text comes from ICU, and its
 * capital form is that text mapped character by character. Money amounts bypass ICU: the number's
 * fixed-point decimal text is walked digit by digit, adding place, group and decimal units.
 */
#include "ZanvoMac3/core/chinese_numbers.h"

#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

constexpr std::string_view kCapitalDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
constexpr std::string_view kPlaceUnits[] = {"", "拾", "佰", "仟"};
// Indexed by pos / 4. The largest amount has 11 integer digits, so the index stays at 2 or below.
constexpr std::string_view kGroupUnits[] = {"", "万", "亿"};
constexpr std::string_view kDecimalUnits[] = {"角", "分"};

const std::unordered_map<std::string_view, std::string_view>& capitalMapping() {
  // Never freed, so the map outlasts static destruction at exit.
  static const auto* map = new std::unordered_map<std::string_view, std::string_view>{
      {"〇", "零"}, {"一", "壹"}, {"二", "贰"}, {"三", "叁"}, {"四", "肆"}, {"五", "伍"},
      {"六", "陆"}, {"七", "柒"}, {"八", "捌"}, {"九", "玖"}, {"点", "点"}, {"十", "拾"},
      {"百", "佰"}, {"千", "仟"}, {"万", "万"}, {"亿", "亿"}};
  return *map;
}

bool isCapitalDigit(std::string_view ch) {
  // Starts at 1: 零 does not count as a digit here, so a 拾 after it still gets its 壹.
  for (size_t d = 1; d < 10; ++d) {
    if (ch == kCapitalDigits[d]) return true;
  }
  return false;
}

// The spell-out text of ICU's default rules for the locale; one formatter
// per thread, since a formatter is costly to build and not shared safely.
std::string spellOut(double number) {
  thread_local std::unique_ptr<icu::RuleBasedNumberFormat> formatter = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("zh_Hans_CN"), status);
    return U_FAILURE(status) ? nullptr : std::move(made);
  }();
  icu::UnicodeString units;
  // If ICU could not build the formatter, the text stays empty.
  if (formatter) formatter->format(number, units);
  std::string text;
  units.toUTF8String(text);
  return text;
}

}  // namespace

std::string chineseNumberText(double number, bool capital) {
  std::string text = spellOut(number);
  if (!capital) return text;
  std::string out;
  std::string_view previous;
  for (std::string_view ch : splitCharacters(text)) {
    auto it = capitalMapping().find(ch);
    std::string_view mapped = it == capitalMapping().end() ? ch : it->second;
    if (mapped == kPlaceUnits[1] && !isCapitalDigit(previous)) out += kCapitalDigits[1];
    out += mapped;
    previous = mapped;
  }
  return out;
}

std::optional<std::string> chineseMoneyText(double number) {
  if (!std::isfinite(number) || number < 0 || number > kLargestMoneyAmount) return std::nullopt;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  // Tiny values do not fit the buffer: 1e-100 needs 102 characters in fixed notation and gives no
  // amount.
  if (error != std::errc()) return std::nullopt;
  std::string s(buffer, end);
  // Gives 12 the decimals "0", which the last step tests to add 整.
  if (s.find('.') == std::string::npos) s += ".0";

  const size_t point = s.find('.');
  const std::string integer = s.substr(0, point);
  const std::string decimals = s.substr(point + 1, 2);

  std::string amount;
  // A zero integer part writes no 元, so 0.05 becomes 伍分 alone.
  if (integer.find_first_not_of('0') != std::string::npos) {
    int zeros = 0;
    for (size_t i = 0; i < integer.size(); ++i) {
      const size_t pos = integer.size() - 1 - i;
      const size_t q = pos % 4;
      const size_t g = pos / 4;
      const int digit = integer[i] - '0';
      if (digit == 0) {
        ++zeros;
        // Closes a group at its units place. 10000000 arrives here with three zeros and still
        // needs its 万 (壹仟万). 100000100 arrives with four, so that group is empty: 万 is left out
        // and the count runs on, giving a single 零 before 壹佰.
        if (q == 0 && zeros <= 3) {
          amount += kGroupUnits[g];
          zeros = 0;
        }
        continue;
      }
      if (zeros > 0) amount += kCapitalDigits[0];
      amount += kCapitalDigits[digit];
      amount += kPlaceUnits[q];
      if (q == 0) amount += kGroupUnits[g];
      zeros = 0;
    }
    amount += "元";
  }
  for (size_t place = 0; place < decimals.size(); ++place) {
    const int digit = decimals[place] - '0';
    if (digit != 0) {
      amount += kCapitalDigits[digit];
      amount += kDecimalUnits[place];
    }
  }
  if (amount.empty()) amount = "零元";
  if (decimals == "0") amount += "整";
  return "人民币" + amount;
}

}  // namespace zanvo
