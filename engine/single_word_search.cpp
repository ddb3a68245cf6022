// The decoder's single-word candidates: the words the whole input can stand
// for, ranked by unigram probability alone.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/utils/string_pool.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

constexpr size_t kAlternativesPerPosition = 4;
constexpr size_t kAlternativesLastPosition = 32;
// Three positions with four alternatives each reach this exactly: 4 x 4 x 4 = 64.
constexpr size_t kMaxCombinations = 64;

// Both public forms call this before they look at the input, so a negative limit throws even for
// empty input. rankWords relies on it: cast to size_t, -1 would become a huge limit.
void checkLimit(int32_t limit) {
  if (limit < 0) throw std::invalid_argument("limit must be non-negative, got " + std::to_string(limit));
}

// A last position of bare initials stands for every full syllable of them.
std::vector<int32_t> completeInitials(const std::vector<int32_t>& position) {
  // A single code that is not an initial leaves the whole position as it was, so initials mixed
  // with full syllables are not completed.
  for (int32_t code : position) {
    if (!PyString::isShengMu(code)) return position;
  }
  std::vector<int32_t> full;
  for (int32_t initial : position) {
    const auto& syllables = PyString::getFullPinyinForShengmu(initial);
    full.insert(full.end(), syllables.begin(), syllables.end());
  }
  // When the initials have no syllables, the original codes are kept, so the position never
  // becomes empty here.
  return full.empty() ? position : full;
}

}  // namespace

// Sorts scored_ in place, best probability first. The sort is stable, so words of equal
// probability stay in the order in which the caller added them.
EngineResult ZanvoEngine::rankWords(int32_t limit, std::vector<std::string> split, bool uniqueTexts) {
  std::stable_sort(scored_.begin(), scored_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  EngineResult result;
  // Two ids may share a text: a word's rare reading has an id of its own.
  std::unordered_set<std::string> seen;
  size_t taken = 0;
  for (size_t i = 0; i < scored_.size() && taken < static_cast<size_t>(limit); ++i) {
    std::string word = vocab_->get(scored_[i].first);
    // The ids come best first, so the copy that is kept is the one with the higher probability. A
    // skipped copy doesn't count towards the limit.
    if (uniqueTexts && !seen.insert(word).second) continue;
    // Counted before the check for an empty text: such a word uses up a place but is not returned.
    ++taken;
    if (!word.empty()) result.candidates.push_back(std::move(word));
  }
  result.splitPinyin = std::move(split);
  return result;
}

// Scores the words on edges that run from the start of the lattice to its end. An id found on two
// such edges is added twice and can be returned twice.
EngineResult ZanvoEngine::candidates1Gram(std::string_view pinyin, int32_t limit) {
  checkLimit(limit);
  if (pinyin.empty()) return {};
  lattice_.reset(pinyin, config_.get(), pinyinDAT_.get());
  const int32_t n = lattice_.length();
  // Input that is not empty can still give a lattice of length 0, for example when it holds only
  // apostrophes.
  if (n == 0) return {};

  scored_.clear();
  std::vector<std::string> split;
  bool splitTaken = false;
  lattice_.forEachEdge(0, [&](int32_t to, int32_t, std::string_view spelled, LatticeEdgeType, float,
                              std::span<const int32_t> ids) {
    if (to != n || ids.empty()) return;
    for (int32_t id : ids) scored_.emplace_back(id, binLM_->getUnigram(id).first);
    if (!splitTaken) {
      // The split belongs to the first spanning edge visited that has words, not to the word that
      // ranks best.
      split = *StringPool::shared().getSplit(spelled, StringPool::APOSTROPHE);
      splitTaken = true;
    }
  });
  if (scored_.empty()) return {};
  return rankWords(limit, std::move(split), false);
}

EngineResult ZanvoEngine::candidates1Gram(const PyCodeList& pyList, int32_t limit, bool allowOneMoreSyllable) {
  checkLimit(limit);
  if (pyList.empty()) return {};
  // An empty position would leave no combination to look up, and position.front() further down
  // needs at least one code.
  for (const auto& position : pyList) {
    if (position.empty()) return {};
  }

  // Combinations of one alternative per position, the first position varying
  // slowest, flat with `width` codes each. Forming stops at the 64th, even in
  // the middle of a position; the later positions are then never appended.
  std::vector<int32_t> combinations;
  // Starts from one combination of width 0, so the first position yields one row for each of its
  // alternatives.
  size_t count = 1;
  size_t width = 0;
  for (size_t p = 0; p < pyList.size(); ++p) {
    const bool last = p + 1 == pyList.size();
    const std::vector<int32_t> completed = last ? completeInitials(pyList[p]) : std::vector<int32_t>();
    // A reference to one of two vectors, without a copy; `completed` must therefore live as long
    // as `position`.
    const std::vector<int32_t>& position = last ? completed : pyList[p];
    const size_t alternatives =
        std::min(position.size(), last ? kAlternativesLastPosition : kAlternativesPerPosition);
    std::vector<int32_t> formed;
    size_t formedCount = 0;
    // With {a, b} and then {c, d} the rows become ac, ad, bc, bd. If 4 rows meet 20 alternatives,
    // the first three rows take 60 places and the fourth gets only 4.
    for (size_t c = 0; c < count && formedCount < kMaxCombinations; ++c) {
      for (size_t a = 0; a < alternatives && formedCount < kMaxCombinations; ++a) {
        formed.insert(formed.end(), combinations.begin() + c * width, combinations.begin() + (c + 1) * width);
        formed.push_back(position[a]);
        ++formedCount;
      }
    }
    combinations = std::move(formed);
    count = formedCount;
    // Raised only after the copying, because the old rows are still one code shorter.
    ++width;
    if (count >= kMaxCombinations) break;
  }

  scored_.clear();
  std::unordered_set<int32_t> collected;
  // The same id can come from several combinations; it is scored once, and its first appearance
  // sets its place among equals.
  auto collect = [&](int32_t id) {
    if (collected.insert(id).second) scored_.emplace_back(id, binLM_->getUnigram(id).first);
  };
  for (size_t c = 0; c < count; ++c) {
    const std::span<const int32_t> combination(combinations.data() + c * width, width);
    if (allowOneMoreSyllable) {
      // Adds at most one id for each combination, whereas the exact match adds all of its ids.
      if (auto id = pinyinDAT_->matchFirstWithPrefix(combination)) collect(*id);
    } else if (auto ids = pinyinDAT_->match(combination)) {
      for (int32_t id : *ids) collect(id);
    }
  }
  if (scored_.empty()) return {};

  std::vector<std::string> split;
  // Uses the caller's first code of every position, not the completed or combined ones: a last "r"
  // stays "r", and positions left out of the combinations still appear.
  for (const auto& position : pyList) {
    if (auto text = PyString::pyString(position.front())) split.emplace_back(*text);
  }
  return rankWords(limit, std::move(split), true);
}

}  // namespace zanvo
