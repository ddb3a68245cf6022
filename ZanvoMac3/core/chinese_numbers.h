// Numbers in Chinese, for the candidates after the lead key ";":
//
// chineseNumberText(n, capital): the number spelled out as ICU's default
//   spell-out rules for "zh_Hans_CN" write it (12.5 -> 十二点五); with
//   `capital`, in capital (financial) numerals through the 16-pair mapping
//   〇→零 一→壹 二→贰 三→叁 四→肆 五→伍 六→陆 七→柒 八→捌 九→玖 十→拾 百→佰
//   千→仟 (点 万 亿 stay), and a 拾 that follows no digit gets 壹 before it, as
//   financial writing asks (12.5 -> 壹拾贰点伍, not 拾贰点伍).
// chineseMoneyText(n): the amount of money in capital numerals, from the
//   shortest fixed-point text of the number (no exponent, always a "."):
//   12.5 -> 人民币壹拾贰元伍角, 10010 -> 人民币壹万零壹拾元整, 0.05 -> 人民币伍分.
//   Decimals beyond the second are cut off. None for a number below 0, above
//   99999999999.99, or not finite.
//
// Pure functions; any thread.
#ifndef ZANVO_ZANVOMAC3_CORE_CHINESE_NUMBERS_H_
#define ZANVO_ZANVOMAC3_CORE_CHINESE_NUMBERS_H_

#include <optional>
#include <string>

namespace zanvo {

inline constexpr double kLargestMoneyAmount = 99999999999.99;

std::string chineseNumberText(double number, bool capital);
std::optional<std::string> chineseMoneyText(double number);

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_CHINESE_NUMBERS_H_
