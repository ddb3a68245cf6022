/*
 * Checks the word cut, the language guess and the hint key on short mixed texts; the Han cases
 * rely on ICU's dictionary data.
 */
#include "ZanvoMac3/indicators/word_tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;

TEST(WordTokensTest, CutsAtEveryWordBoundary) {
  EXPECT_THAT(wordTokens("hello, world", "en"), ElementsAre("hello", ",", " ", "world"));
  // Han text by ICU's dictionary.
  EXPECT_THAT(wordTokens("我们今天", "zh_Hans_CN"), ElementsAre("我们", "今天"));
  EXPECT_THAT(wordTokens("", "en"), ElementsAre());
}

TEST(WordTokensTest, TheLanguageOfTheMostLetters) {
  EXPECT_EQ(bestStringLanguage("今天天气 ok"), "zh");
  // Seven Latin letters against two Han ones; the spaces are not letters and do not count.
  EXPECT_EQ(bestStringLanguage("see 今天 here"), "en");
  // Three Han characters outnumber two kana here, yet the kana decide.
  EXPECT_EQ(bestStringLanguage("東京へ行く"), "ja");
  EXPECT_EQ(bestStringLanguage("안녕하세요"), "ko");
  // Digits, spaces and punctuation leave nothing to count, so there is no language and
  // smartHintKey would use its default locale.
  EXPECT_EQ(bestStringLanguage("123 ,."), std::nullopt);
}

TEST(WordTokensTest, TheSmartHintKey) {
  struct Case {
    const char* text;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"我们今天", "今天"},  // a last word of two characters
      {"今天我", "我"},      // a last token of one character: that character
      {"今天。", "。"},
      {"see you", "you"},
      {"ok ", " "},
      {"a", "a"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(smartHintKey(c.text), c.key) << c.text;
}

}  // namespace
}  // namespace zanvo::indicators
