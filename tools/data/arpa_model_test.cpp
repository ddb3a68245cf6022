#include "tools/data/arpa_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

constexpr const char* kModel =
    "\\data\\\n"
    "ngram 1=3\n"
    "ngram 2=2\n"
    "ngram 3=1\n"
    "\n"
    "\\1-grams:\n"
    "-1.5\t<unk>\t0\n"
    "-0.5\t我 -0.25\n"
    "-1\t爱\n"
    "\n"
    "\\2-grams:\n"
    "-0.3\t我 爱\t-0.1\n"
    "-0.7 爱  我\n"
    "\n"
    "\\3-grams:\n"
    "-0.2\t我 爱 我\n"
    "\n"
    "\\end\\\n";

TEST(ArpaModelTest, ReadsEveryOrderWithWordIndices) {
  ArpaModel m = parseArpa(kModel);
  ASSERT_EQ(m.unigrams.size(), 3u);
  EXPECT_EQ(m.unigrams[1].word, "我");
  EXPECT_FLOAT_EQ(m.unigrams[1].logProb, -0.5f);
  EXPECT_FLOAT_EQ(m.unigrams[1].backoff, -0.25f);
  EXPECT_FLOAT_EQ(m.unigrams[2].backoff, 0.0f) << "a missing back-off is 0";
  ASSERT_EQ(m.bigrams.size(), 2u);
  EXPECT_EQ(m.bigrams[0].w1, 1);
  EXPECT_EQ(m.bigrams[0].w2, 2);
  EXPECT_FLOAT_EQ(m.bigrams[0].backoff, -0.1f);
  EXPECT_EQ(m.bigrams[1].w1, 2) << "runs of spaces separate fields too";
  ASSERT_EQ(m.trigrams.size(), 1u);
  EXPECT_EQ(m.trigrams[0].w3, 1);
  EXPECT_FLOAT_EQ(m.trigrams[0].logProb, -0.2f);

  ArpaModel unigrams = parseArpa(kModel, true);
  EXPECT_EQ(unigrams.unigrams.size(), 3u);
  EXPECT_TRUE(unigrams.bigrams.empty());
}

TEST(ArpaModelTest, RejectsModelsItCannotRepresent) {
  auto withReplaced = [](const std::string& from, const std::string& to) {
    std::string text = kModel;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {withReplaced("\\data\\\n", ""), "before the \\data\\ header"},
      {withReplaced("ngram 2=2", "ngram 2=3"), "2-grams: header says 3, found 2"},
      {withReplaced("-0.7 爱  我", "-0.7 爱 你"), "word missing from the unigrams: \"你\""},
      {withReplaced("ngram 3=1", "ngram 3=1\nngram 4=1"), "orders above 3"},
      {withReplaced("-1\t爱", "-1\t我"), "repeated unigram"},
      {withReplaced("-0.3\t我 爱", "-0.3x\t我 爱"), "not a number"},
      {withReplaced("-0.2\t我 爱 我", "-0.2\t我 爱"), "expected a probability, 3 word(s)"},
      {"", "no \\data\\ header"},
  };
  for (const Case& c : cases) {
    try {
      parseArpa(c.text);
      ADD_FAILURE() << "no error for case " << c.message;
    } catch (const MalformedSource& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace zanvo::data
