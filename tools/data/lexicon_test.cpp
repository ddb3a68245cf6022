/*
 * Checks the accepted line forms, and that each kind of malformed line is reported with a telling
 * message.
 */
#include "tools/data/lexicon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

TEST(LexiconTest, ReadsBothLineFormsAndNormalisesUe) {
  // The line ending in "\r\n" passes only if the carriage return is gone before the probability is
  // parsed, as that parse must use up the field. The last line has no line break.
  std::vector<LexiconEntry> entries = parseLexicon(
      "你好 ni'hao\n"
      "了\tle\t-0.05\r\n"
      "\n"
      "略\tlve\t0\n"
      "女 nv");
  EXPECT_EQ(entries, (std::vector<LexiconEntry>{
                         {"你好", {"ni", "hao"}, 0},
                         {"了", {"le"}, -0.05},
                         {"略", {"lue"}, 0},
                         {"女", {"nv"}, 0},
                     }));
}

TEST(LexiconTest, MalformedLinesNameTheirNumber) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"好 hao\n你好\n", "dict line 2"},
      {"你好 ni''hao\n", "empty syllable"},
      {"你好 Ni'hao\n", "other than a-z"},
      {"了\tle\tx\n", "not a log10 value"},
      {"了\tle\t0.5\n", "not a log10 value"},
      {"了\tle\t-1\textra\n", "expected word, pinyin"},
  };
  for (const Case& c : cases) {
    try {
      parseLexicon(c.text);
      // Reached only when parseLexicon accepts the text, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const MalformedSource& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.text;
    }
  }
}

}  // namespace
}  // namespace zanvo::data
