#include "tools/data/model_mixture.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace zanvo::data {
namespace {

// Probabilities of the back-off model, looked up as the decoder does.
class Lookup {
 public:
  explicit Lookup(const ArpaModel& m) : m_(m) {
    for (size_t i = 0; i < m.unigrams.size(); ++i) id_[m.unigrams[i].word] = static_cast<int32_t>(i);
    for (const ArpaBigram& b : m.bigrams) bigrams_[{b.w1, b.w2}] = {b.logProb, b.backoff};
    for (const ArpaTrigram& t : m.trigrams) trigrams_[{t.w1, t.w2, t.w3}] = t.logProb;
  }
  int32_t id(const std::string& w) const { return id_.at(w); }
  double p(int32_t w) const { return std::pow(10.0, m_.unigrams[w].logProb); }
  double p(int32_t v, int32_t w) const {
    if (auto it = bigrams_.find({v, w}); it != bigrams_.end()) return std::pow(10.0, it->second.first);
    return std::pow(10.0, m_.unigrams[v].backoff) * p(w);
  }
  double p(int32_t x, int32_t y, int32_t w) const {
    if (auto it = trigrams_.find({x, y, w}); it != trigrams_.end()) return std::pow(10.0, it->second);
    auto context = bigrams_.find({x, y});
    return std::pow(10.0, context == bigrams_.end() ? 0.0 : context->second.second) * p(y, w);
  }

 private:
  const ArpaModel& m_;
  std::map<std::string, int32_t> id_;
  std::map<std::pair<int32_t, int32_t>, std::pair<float, float>> bigrams_;
  std::map<std::tuple<int32_t, int32_t, int32_t>, float> trigrams_;
};

// A normalised model over a, b, c and </s>: P(b | a) = 0.6 and
// P(c | a b) = 0.5, the back-off weights spending the rest.
ArpaModel baseModel() {
  const auto lg = [](double p) { return static_cast<float>(std::log10(p)); };
  ArpaModel m;
  m.unigrams = {{"<s>", -99, 0}, {"a", lg(0.4), lg(0.4 / 0.7)}, {"b", lg(0.3), 0}, {"c", lg(0.2), 0},
                {"</s>", lg(0.1), 0}};
  m.bigrams = {{1, 2, lg(0.6), lg(0.5 / 0.8)}};
  m.trigrams = {{1, 2, 3, lg(0.5)}};
  return m;
}

TEST(ModelMixtureTest, EveryContextStaysADistribution) {
  ArpaModel m = baseModel();
  TextCounts counts;
  counts.addSentence({"c", "b", "c"});
  counts.addSentence({"b", "c"});
  counts.addSentence({"a", "c"});
  EXPECT_EQ(counts.wordCount(), 7u);
  EXPECT_EQ(counts.distinctWords(), 3u);
  mixTextCounts(m, counts, 0.5, 0.2, 0.8);

  Lookup lm(m);
  const std::vector<int32_t> words = {lm.id("a"), lm.id("b"), lm.id("c"), lm.id("</s>")};
  auto sum = [&](auto prob) {
    double s = 0;
    for (int32_t w : words) s += prob(w);
    return s;
  };
  EXPECT_NEAR(sum([&](int32_t w) { return lm.p(w); }), 1.0, 1e-5);
  for (const char* v : {"a", "b", "c"}) {
    EXPECT_NEAR(sum([&](int32_t w) { return lm.p(lm.id(v), w); }), 1.0, 1e-5) << v;
  }
  EXPECT_NEAR(sum([&](int32_t w) { return lm.p(lm.id("a"), lm.id("b"), w); }), 1.0, 1e-5);
  // The pair the text shows twice has an entry now, above the base model's.
  EXPECT_GT(lm.p(lm.id("b"), lm.id("c")), 0.2 * 1.5);
}

TEST(ModelMixtureTest, WordsTheModelLacksCountButGetNoEntry) {
  ArpaModel m = baseModel();
  const size_t bigrams = m.bigrams.size();
  TextCounts counts;
  counts.addSentence({"z", "z", "z"});
  mixTextCounts(m, counts, 0.5, 0.5, 0.8);
  EXPECT_EQ(m.unigrams.size(), 5u);
  // Only "<s> z", "z z" and "z </s>": nothing the model can hold.
  EXPECT_EQ(m.bigrams.size(), bigrams);
  // The text's mass went to "z": every model word lost about half its weight.
  Lookup lm(m);
  EXPECT_NEAR(lm.p(lm.id("b")), 0.5 * 0.3 + 0.5 * (0.8 / 3) * 0.3, 1e-6);
}

TEST(ModelMixtureTest, MixesTheTwoModelsWithTheGivenWeight) {
  ArpaModel m = baseModel();
  TextCounts counts;
  counts.addSentence({"a", "b"});
  counts.addSentence({"a", "c"});
  mixTextCounts(m, counts, 0.25, 0.1, 0.5);
  Lookup lm(m);
  const int32_t a = lm.id("a"), b = lm.id("b");
  // P_C(b) = (1 - 0.5) / 4 + 0.5 * 3 / 4 * 0.3; P_C(b | a) = (1 - 0.5) / 2 + (1 - 2 * 0.5 / 2) * P_C(b).
  const double pCb = 0.5 / 4 + 0.5 * 3 / 4 * 0.3;
  EXPECT_NEAR(lm.p(b), 0.9 * 0.3 + 0.1 * pCb, 1e-6);
  EXPECT_NEAR(lm.p(a, b), 0.75 * 0.6 + 0.25 * (0.25 + 0.5 * pCb), 1e-6);
}

TEST(ModelMixtureTest, AFrequencyListMovesTheUnigramsAlone) {
  ArpaModel m = baseModel();
  const float pairBefore = m.bigrams[0].logProb;
  const float tripleBefore = m.trigrams[0].logProb;
  TextCounts list;
  list.addWord("c", 6);
  list.addWord("b", 2);
  list.addWord("c", 2);  // a second line of the same word adds up
  EXPECT_EQ(list.wordCount(), 10u);
  EXPECT_EQ(list.distinctWords(), 2u);
  EXPECT_EQ(list.pairCount(), 0u);
  mixTextCounts(m, list, 0.0, 0.5, 0.5);

  Lookup lm(m);
  const int32_t a = lm.id("a"), b = lm.id("b"), c = lm.id("c");
  // P_C(c) = (8 - 0.5) / 10 + 0.5 * 2 / 10 * 0.2.
  EXPECT_NEAR(lm.p(c), 0.5 * 0.2 + 0.5 * (7.5 / 10 + 0.1 * 0.2), 1e-6);
  EXPECT_GT(lm.p(c), lm.p(b));
  EXPECT_FLOAT_EQ(m.bigrams[0].logProb, pairBefore);
  EXPECT_FLOAT_EQ(m.trigrams[0].logProb, tripleBefore);
  // The back-off weights follow the new unigrams: every context still sums to one.
  const std::vector<int32_t> words = {a, b, c, lm.id("</s>")};
  for (int32_t v : {a, b, c}) {
    double sum = 0;
    for (int32_t w : words) sum += lm.p(v, w);
    EXPECT_NEAR(sum, 1.0, 1e-5) << v;
  }
  double sum = 0;
  for (int32_t w : words) sum += lm.p(a, b, w);
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(ModelMixtureTest, RefusesWeightsOutOfRange) {
  ArpaModel m = baseModel();
  TextCounts counts;
  for (double w : {1.0, -0.5}) EXPECT_THROW(mixTextCounts(m, counts, w, 0.1, 0.8), std::invalid_argument);
  for (double u : {1.0, -0.5}) EXPECT_THROW(mixTextCounts(m, counts, 0.5, u, 0.8), std::invalid_argument);
  for (double d : {0.0, -1.0}) EXPECT_THROW(mixTextCounts(m, counts, 0.5, 0.1, d), std::invalid_argument);
  ArpaModel empty;
  EXPECT_THROW(mixTextCounts(empty, counts, 0.5, 0.1, 0.8), std::invalid_argument);
}

}  // namespace
}  // namespace zanvo::data
