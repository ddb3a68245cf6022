#include "tools/data/model_mixture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <tuple>

namespace zanvo::data {
namespace {

constexpr const char* kStart = "<s>";
constexpr const char* kEnd = "</s>";

uint64_t pairKey(int32_t v, int32_t w) { return uint64_t{static_cast<uint32_t>(v)} << 32 | static_cast<uint32_t>(w); }

// log10 of a context's back-off weight: the mass its explicit entries leave,
// over the mass those words have in the lower order. Keeps `fallback` when
// either sum reaches one (rounding on a context that spends all its mass).
float backoffWeight(double explicitSum, double lowerSum, float fallback) {
  if (explicitSum >= 1.0 || lowerSum >= 1.0) return fallback;
  return static_cast<float>(std::log10(std::max((1.0 - explicitSum) / (1.0 - lowerSum), 1e-10)));
}

// Row starts of `n` contexts over entries sorted by context: entries of
// context c are [starts[c], starts[c + 1]).
template <class Entry, class Context>
std::vector<size_t> rowStarts(const std::vector<Entry>& entries, size_t n, Context context) {
  std::vector<size_t> starts(n + 1, 0);
  for (const Entry& e : entries) ++starts[static_cast<size_t>(context(e)) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  return starts;
}

}  // namespace

int32_t TextCounts::idOf(std::string_view word) {
  auto [it, added] = ids_.emplace(std::string(word), static_cast<int32_t>(words_.size()));
  if (added) {
    words_.emplace_back(word);
    counts_.push_back(0);
  }
  return it->second;
}

void TextCounts::addSentence(const std::vector<std::string_view>& words) {
  if (words.empty()) return;
  int32_t previous = idOf(kStart);
  for (std::string_view word : words) {
    const size_t known = words_.size();
    const int32_t id = idOf(word);
    if (words_.size() > known) ++distinct_;
    ++counts_[previous];
    ++pairs_[pairKey(previous, id)];
    previous = id;
    ++tokens_;
  }
  ++counts_[previous];
  ++pairs_[pairKey(previous, idOf(kEnd))];
}

void TextCounts::addWord(std::string_view word, uint64_t count) {
  if (count == 0) return;
  const size_t known = words_.size();
  const int32_t id = idOf(word);
  if (words_.size() > known) ++distinct_;
  counts_[id] += count;
  tokens_ += count;
}

void mixTextCounts(ArpaModel& model, const TextCounts& counts, double weight, double unigramWeight,
                   double discount) {
  if (!(weight >= 0 && weight < 1)) throw std::invalid_argument("mixture weight must lie in 0 .. 1, 1 excluded");
  if (!(unigramWeight >= 0 && unigramWeight < 1)) {
    throw std::invalid_argument("unigram weight must lie in 0 .. 1, 1 excluded");
  }
  if (!(discount > 0)) throw std::invalid_argument("discount must be above 0");
  if (model.unigrams.empty()) throw std::invalid_argument("the model has no unigrams");
  const double base = 1.0 - weight;
  const double D = discount;
  const size_t n = model.unigrams.size();

  // The text's words in the model's numbering, and back.
  std::vector<int32_t> textOf(n, -1);
  std::vector<int32_t> modelOf(counts.words_.size(), -1);
  for (size_t i = 0; i < n; ++i) {
    auto it = counts.ids_.find(model.unigrams[i].word);
    if (it == counts.ids_.end()) continue;
    textOf[i] = it->second;
    modelOf[it->second] = static_cast<int32_t>(i);
  }

  // Unigrams: P_A, P_C and the mixture.
  const double N = static_cast<double>(std::max<size_t>(counts.tokens_, 1));
  const double rest = D * static_cast<double>(counts.distinct_) / N;
  std::vector<double> pA(n), pC(n), pMix(n);
  for (size_t i = 0; i < n; ++i) {
    pA[i] = std::pow(10.0, model.unigrams[i].logProb);
    const int32_t t = textOf[i];
    const bool word = t >= 0 && counts.words_[t] != kStart;
    const double c = word ? static_cast<double>(counts.counts_[t]) : 0.0;
    pC[i] = std::max(c - D, 0.0) / N + rest * pA[i];
    pMix[i] = (1.0 - unigramWeight) * pA[i] + unigramWeight * pC[i];
  }

  // The text's pairs by context, in the model's numbering where it has the
  // word; g(v), the mass each context leaves to P_C(w).
  struct Pair {
    int32_t v, w;  // model ids, w -1 for a word the model lacks
    uint32_t count;
  };
  std::vector<Pair> textPairs;
  textPairs.reserve(counts.pairs_.size());
  std::vector<double> leftOver(n, 1.0);
  std::vector<bool> hasRow(n, false);
  for (const auto& [key, c] : counts.pairs_) {
    const int32_t v = modelOf[key >> 32];
    if (v < 0) continue;
    const int32_t w = modelOf[key & 0xffffffffu];
    const double total = static_cast<double>(counts.counts_[key >> 32]);
    leftOver[v] -= std::max(c - D, 0.0) / total;
    hasRow[v] = true;
    if (w >= 0) textPairs.push_back({v, w, c});
  }
  std::sort(textPairs.begin(), textPairs.end(),
            [](const Pair& a, const Pair& b) { return std::tie(a.v, a.w) < std::tie(b.v, b.w); });
  auto pairCount = [&](int32_t v, int32_t w) -> double {
    const int32_t tv = textOf[v], tw = textOf[w];
    if (tv < 0 || tw < 0) return 0.0;
    auto it = counts.pairs_.find(pairKey(tv, tw));
    return it == counts.pairs_.end() ? 0.0 : it->second;
  };
  auto pCGiven = [&](int32_t v, int32_t w) {
    if (!hasRow[v]) return pC[w];
    const double total = static_cast<double>(counts.counts_[textOf[v]]);
    return std::max(pairCount(v, w) - D, 0.0) / total + leftOver[v] * pC[w];
  };

  // Bigrams: the union of both models' pairs, each context renormalised.
  std::vector<ArpaBigram> oldBigrams = std::move(model.bigrams);
  std::sort(oldBigrams.begin(), oldBigrams.end(),
            [](const ArpaBigram& a, const ArpaBigram& b) { return std::tie(a.w1, a.w2) < std::tie(b.w1, b.w2); });
  const auto oldStarts = rowStarts(oldBigrams, n, [](const ArpaBigram& b) { return b.w1; });
  const auto textStarts = rowStarts(textPairs, n, [](const Pair& p) { return p.v; });
  std::vector<float> backoff(n, 0.0f);
  std::vector<ArpaBigram> bigrams;
  bigrams.reserve(oldBigrams.size() + textPairs.size());
  for (size_t v = 0; v < n; ++v) {
    size_t a = oldStarts[v], aEnd = oldStarts[v + 1];
    size_t t = textStarts[v], tEnd = textStarts[v + 1];
    if (a == aEnd && t == tEnd) continue;
    const double boA = std::pow(10.0, model.unigrams[v].backoff);
    double explicitSum = 0, lowerSum = 0;
    while (a < aEnd || t < tEnd) {
      int32_t w;
      const ArpaBigram* old = nullptr;
      if (t == tEnd || (a < aEnd && oldBigrams[a].w2 <= textPairs[t].w)) {
        old = &oldBigrams[a];
        w = old->w2;
        ++a;
        if (t < tEnd && textPairs[t].w == w) ++t;
      } else {
        w = textPairs[t].w;
        ++t;
      }
      const double pAGiven = old ? std::pow(10.0, old->logProb) : boA * pA[w];
      const double p = base * pAGiven + weight * pCGiven(static_cast<int32_t>(v), w);
      bigrams.push_back({static_cast<int32_t>(v), w, static_cast<float>(std::log10(p)), old ? old->backoff : 0.0f});
      explicitSum += p;
      lowerSum += pMix[w];
    }
    backoff[v] = backoffWeight(explicitSum, lowerSum, model.unigrams[v].backoff);
  }
  for (size_t i = 0; i < n; ++i) {
    model.unigrams[i].logProb = static_cast<float>(std::log10(pMix[i]));
    model.unigrams[i].backoff = backoff[i];
  }
  oldBigrams = std::vector<ArpaBigram>();

  // Trigrams: the base model's, mixed with P_C(w3 | w2); each (w1, w2)
  // context renormalised against the mixed bigrams.
  const auto starts = rowStarts(bigrams, n, [](const ArpaBigram& b) { return b.w1; });
  auto findBigram = [&](int32_t v, int32_t w) -> ArpaBigram* {
    auto begin = bigrams.begin() + static_cast<std::ptrdiff_t>(starts[v]);
    auto end = bigrams.begin() + static_cast<std::ptrdiff_t>(starts[v + 1]);
    auto it = std::lower_bound(begin, end, w, [](const ArpaBigram& b, int32_t x) { return b.w2 < x; });
    return it != end && it->w2 == w ? &*it : nullptr;
  };
  auto mixedBigram = [&](int32_t v, int32_t w) {
    if (const ArpaBigram* b = findBigram(v, w)) return std::pow(10.0, b->logProb);
    return std::pow(10.0, backoff[v]) * pMix[w];
  };
  std::sort(model.trigrams.begin(), model.trigrams.end(), [](const ArpaTrigram& a, const ArpaTrigram& b) {
    return std::tie(a.w1, a.w2, a.w3) < std::tie(b.w1, b.w2, b.w3);
  });
  for (size_t i = 0; i < model.trigrams.size();) {
    const int32_t x = model.trigrams[i].w1, y = model.trigrams[i].w2;
    double explicitSum = 0, lowerSum = 0;
    for (; i < model.trigrams.size() && model.trigrams[i].w1 == x && model.trigrams[i].w2 == y; ++i) {
      ArpaTrigram& tri = model.trigrams[i];
      const double p = base * std::pow(10.0, tri.logProb) + weight * pCGiven(y, tri.w3);
      tri.logProb = static_cast<float>(std::log10(p));
      explicitSum += p;
      lowerSum += mixedBigram(y, tri.w3);
    }
    if (ArpaBigram* context = findBigram(x, y)) {
      context->backoff = backoffWeight(explicitSum, lowerSum, context->backoff);
    }
  }
  model.bigrams = std::move(bigrams);
}

}  // namespace zanvo::data
