/*
 * Checks each stage of the English word table separately: parsing the counts, ranking, reading the
 * lists from a scratch folder, and querying a written database.
 */
#include "tools/data/english_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/source_file.h"
#include "tools/data/test_support.h"

namespace zanvo::data {
namespace {

TEST(EnglishDbTest, ReadsTheWordCountList) {
  // The second entry swaps the key order and spells its last letter as an escape, which must
  // decode to "cafe".
  EXPECT_EQ(parseWordCounts(" [ {\"word\": \"you\", \"count\": 2134713},\n"
                            "{\"count\": 5, \"word\": \"caf\\u0065\"} ]\n"),
            (std::vector<WordCount>{{"you", 2134713}, {"cafe", 5}}));
  EXPECT_TRUE(parseWordCounts("[]").empty());
  // In turn: no input, a missing count, a count given as a string, an unknown key, text after the
  // list, and a list that is never closed.
  for (const char* bad : {"", "[{\"word\": \"a\"}]", "[{\"word\": \"a\", \"count\": \"1\"}]",
                          "[{\"word\": \"a\", \"count\": 1, \"x\": 2}]", "[] x",
                          "[{\"word\": \"a\", \"count\": 1}"}) {
    EXPECT_THROW(parseWordCounts(bad), MalformedSource) << bad;
  }
}

TEST(EnglishDbTest, RanksByCountThenLevel) {
  // "help" comes twice to show that it yields one row at its lowest level, 10, which then ties
  // with "Help". The possessive, the accented word and the hyphenated word must vanish.
  std::vector<ScowlWord> words = {
      {"help", 10, false},    {"Help", 10, false},   {"hello", 20, false},
      {"dog's", 10, false},   {"it's", 10, false},   {"he'll", 10, true},
      {"you'll", 10, true},   {"zyzzyva", 70, false}, {"aardvark", 50, false},
      {"help", 35, false},    {"naïve", 20, false},  {"co-op", 20, false},
  };
  std::vector<WordCount> counts = {{"help", 500}, {"hello", 300}, {"he", 1000}, {"ll", 400},
                                   {"you", 2000}, {"it", 900},    {"s", 5000}};
  std::vector<EnglishRow> rows = rankEnglishWords(words, counts);
  // "he'll" and "you'll" both end up with 200 and share level 10, so the alphabet decides between
  // them.
  EXPECT_EQ(rows, (std::vector<EnglishRow>{
                      {"it's", "its", 1},      // min(900, 5000 / 1)
                      {"help", "help", 2},     // lower-case form before "Help"
                      {"Help", "help", 3},
                      {"hello", "hello", 4},
                      {"he'll", "hell", 5},    // min(1000, 400 / 2)
                      {"you'll", "youll", 6},
                      {"aardvark", "aardvark", 7},  // no count: by level
                      {"zyzzyva", "zyzzyva", 8},
                  }));
}

TEST(EnglishDbTest, ReadsScowlListsUpToTheLevel) {
  zanvo::testing::ScratchDir dir;
  zanvo::testing::writeFile(dir.path() / "english-words.10", "the\nof\n");
  zanvo::testing::writeFile(dir.path() / "american-words.70", "color\n");
  // Above the default limit of 70, so its word must be missing from the result; the British list
  // is ignored for its category, not its level.
  zanvo::testing::writeFile(dir.path() / "english-words.80", "zyzzyva\n");
  zanvo::testing::writeFile(dir.path() / "english-contractions.35", "don't\n");
  zanvo::testing::writeFile(dir.path() / "british-words.10", "colour\n");
  std::vector<ScowlWord> words = readScowl(dir.path().string());
  EXPECT_THAT(words, ::testing::UnorderedElementsAre(ScowlWord{"the", 10, false}, ScowlWord{"of", 10, false},
                                                     ScowlWord{"color", 70, false},
                                                     ScowlWord{"don't", 35, true}));
  // A folder that exists but holds no list must fail as well, instead of giving an empty
  // dictionary.
  zanvo::testing::ScratchDir empty;
  EXPECT_THROW(readScowl(empty.path().string()), MissingSource);
}

TEST(EnglishDbTest, WritesTheLookupTables) {
  zanvo::testing::ScratchDir dir;
  // The rows are passed out of weight order, so the expected order can only come from the query's
  // sorting.
  writeEnglishDb({{"hello", "hello", 2}, {"Hell", "hell", 3}, {"help", "help", 1}},
                 dir.file("english.db"));
  // The upper bound "helzzzz" makes this a prefix search for "hel", which finds "Hell" through its
  // lower-case code.
  auto rows = testing::queryRows(dir.file("english.db"),
                            "SELECT \"Table\",\"Code\",\"Weight\" FROM CodeTable WHERE Code >= 'hel' "
                            "and Code < 'helzzzz' ORDER BY Weight limit '5'");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"help", "help", "1"}, {"hello", "hello", "2"}, {"Hell", "hell", "3"}}));
  EXPECT_TRUE(testing::queryRows(dir.file("english.db"),
                                 "select \"value\" from Transition where \"key\"='hello' limit 1")
                  .empty());
}

}  // namespace
}  // namespace zanvo::data
