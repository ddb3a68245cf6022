/*
 * Exercises the way from annotation XML to database rows. The parser and the emoji filter are
 * tested on literals, while a fixture supplies a small vocabulary with fixed probabilities for the
 * speller and the table builder. The final test also writes its table to a scratch directory and
 * reads a row back through SQL.
 */
#include "tools/data/emoji_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/source_file.h"
#include "tools/data/test_support.h"

namespace zanvo::data {
namespace {

TEST(EmojiDbTest, ReadsAnnotationsAndTheirNames) {
  // Character references appear in both the attribute and the text, so both decoding paths are
  // covered.
  std::vector<EmojiAnnotation> a = parseCldrAnnotations(
      "<ldml><annotations>\n"
      "\t\t<annotation cp=\"😄\">开心 | 笑 | 眼睛</annotation>\n"
      "\t\t<annotation cp=\"😄\" type=\"tts\">大笑</annotation>\n"
      "\t\t<annotation cp=\"&amp;\">和号 | &lt;与&gt;</annotation>\n"
      "\t\t<annotation cp=\"&#x1F600;\">笑脸</annotation>\n"
      "</annotations></ldml>\n");
  EXPECT_EQ(a, (std::vector<EmojiAnnotation>{
                   {"😄", {"开心", "笑", "眼睛"}, false},
                   {"😄", {"大笑"}, true},
                   {"&", {"和号", "<与>"}, false},
                   {"😀", {"笑脸"}, false},
               }));
  // The failures in turn: an element that never closes, one without cp, and an unknown entity
  // inside cp.
  EXPECT_THROW(parseCldrAnnotations("<annotation cp=\"😄\">开心"), MalformedSource);
  EXPECT_THROW(parseCldrAnnotations("<annotation type=\"tts\">开心</annotation>"), MalformedSource);
  EXPECT_THROW(parseCldrAnnotations("<annotation cp=\"&bogus;\">x</annotation>"), MalformedSource);
}

TEST(EmojiDbTest, OffersPictographsNotSkinTonesOrPunctuation) {
  // The lone skin tone is the telling case: it lies in the pictograph range and must still be
  // refused.
  struct Case {
    const char* text;
    bool offered;
  } cases[] = {
      {"😄", true},  {"🇨🇳", true}, {"#️⃣", true}, {"☺", true}, {"→", true},
      {"👍🏻", false}, {"🏻", false}, {"{", false}, {"§", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOfferedEmoji(c.text), c.offered) << c.text;
}

class EmojiSpellingTest : public ::testing::Test {
 protected:
  EmojiSpellingTest() {
    auto add = [&](std::string text, float logProb, std::vector<std::string> reading,
                   double readingLogProb = 0) {
      // Adding a text again, as with 长, appends a reading to the existing word and ignores the
      // second word probability.
      for (VocabularyWord& w : v_.words) {
        if (w.text == text) {
          w.readings.push_back({reading, {}, readingLogProb});
          return;
        }
      }
      v_.words.push_back({text, logProb, 0, true, {{reading, {}, readingLogProb}}});
    };
    add("开心", -3, {"kai", "xin"});
    add("开", -3, {"kai"});
    add("心", -3, {"xin"});
    add("笑", -3, {"xiao"});
    add("笑脸", -4, {"xiao", "lian"});
    add("脸", -3, {"lian"});
    add("大", -2, {"da"});
    add("大笑", -4, {"da", "xiao"});
    add("中国", -2, {"zhong", "guo"});
    add("长", -2, {"chang"}, -0.2);
    add("长", -2, {"zhang"}, -0.8);
  }
  EngineVocabulary v_;
};

TEST_F(EmojiSpellingTest, SpellsKeywordsByTheBestSegmentation) {
  PinyinSpeller speller(v_);
  EXPECT_THAT(speller.spell("开心"), ::testing::ElementsAre("kai'xin"));
  EXPECT_THAT(speller.spell("长"), ::testing::ElementsAre("chang", "zhang")) << "every reading of a word";
  // 开心 and 笑脸 score -3 - 4 = -7, which beats 开心, 笑, 脸 at -9 and four single characters at -12 or
  // less.
  EXPECT_THAT(speller.spell("开心笑脸"), ::testing::ElementsAre("kai'xin'xiao'lian"));
  EXPECT_THAT(speller.spell("长脸"), ::testing::ElementsAre("chang'lian")) << "segments take their best reading";
  EXPECT_TRUE(speller.spell("开心!").empty());
  EXPECT_TRUE(speller.spell("中等-浅肤色").empty());
  EXPECT_TRUE(speller.spell("猫").empty()) << "unknown character";
  EXPECT_TRUE(speller.spell("").empty());
}

TEST_F(EmojiSpellingTest, NamesComeFirstAndTablesAreCapped) {
  std::vector<EmojiAnnotation> annotations = {
      {"😀", {"笑脸", "开心"}, false},
      {"😄", {"开心", "笑"}, false},
      {"😄", {"大笑"}, true},
      {"😃", {"开心"}, true},
      {"👍🏻", {"开心"}, false},       // skin tone: left out
      {"{", {"开心"}, false},          // not an emoji
      {"🇨🇳", {"旗: 中国"}, true},    // a derived name
  };
  for (int i = 0; i < 40; ++i) {
    std::string emoji = "😀";
    // Replaces the last UTF-8 byte with 0x80 to 0xA7, giving the 40 code points U+1F600 to
    // U+1F627, more than the cap allows.
    emoji.back() = static_cast<char>(0x80 + i);  // 😀 ... distinct pictographs
    annotations.push_back({emoji, {"笑"}, false});
  }
  // The temporary speller refers to v_, which belongs to the fixture and outlives it.
  auto table = buildEmojiTable(annotations, PinyinSpeller(v_));
  EXPECT_THAT(table["kai'xin"], ::testing::ElementsAre("😃", "😀", "😄"));
  EXPECT_THAT(table["da'xiao"], ::testing::ElementsAre("😄"));
  EXPECT_THAT(table["zhong'guo"], ::testing::ElementsAre("🇨🇳"));
  EXPECT_EQ(table["xiao"].size(), kEmojiPerKey);
  // 😄 was annotated with 笑 before the loop added more. The loop produces it again at i = 4, and
  // that repeat is dropped.
  EXPECT_EQ(table["xiao"][0], "😄");

  zanvo::testing::ScratchDir dir;
  // Indexing the map above would insert a missing key, but the keys used there exist, so the size
  // is unchanged.
  EXPECT_EQ(writeEmojiDb(table, dir.file("emoji.db")), table.size());
  // The doubled apostrophe is SQL's escape for the one inside the key.
  auto rows = testing::queryRows(dir.file("emoji.db"),
                                 "select \"value\" from Emoji where \"key\"='kai''xin' limit 1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "😃|😀|😄");
}

}  // namespace
}  // namespace zanvo::data
