// The decoder's sentence search: beam search over the word lattice, scored by
// the trigram model with Katz back-off.
#include <algorithm>
#include <unordered_set>

#include "engine/utils/string_pool.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

int32_t previousWord(const ZanvoEngine::State& state) { return state.back ? state.back->wordId : -1; }

// Stable, highest score first, without the buffer std::stable_sort allocates;
// beams hold at most 2W + 1 states.
void sortByScore(ZanvoEngine::Beam& beam) {
  for (size_t i = 1; i < beam.size(); ++i) {
    const ZanvoEngine::State* moving = beam[i];
    size_t j = i;
    for (; j > 0 && beam[j - 1]->score < moving->score; --j) beam[j] = beam[j - 1];
    beam[j] = moving;
  }
}

EngineResult toEngineResult(std::vector<ZanvoEngine::Path> paths) {
  EngineResult result;
  if (paths.empty()) return result;
  for (const ZanvoEngine::Path& path : paths) result.candidates.push_back(path.sentence);
  result.splitPinyin = std::move(paths.front().pinyinSegments);
  result.wordPath = std::move(paths.front().wordPath);
  return result;
}

}  // namespace

float ZanvoEngine::bigramOrBackoff(int32_t w1, int32_t w) const {
  if (auto bigram = binLM_->getBigram(w1, w)) return bigram->first;
  return binLM_->getUnigram(w1).second + binLM_->getUnigram(w).first;
}

float ZanvoEngine::score(const State& state, int32_t wordId) const {
  const int32_t w1 = state.wordId;
  if (state.back != nullptr && state.back->wordId != -1 && w1 != -1) {
    const int32_t w2 = state.back->wordId;
    if (auto trigram = binLM_->getTrigram(w2, w1, wordId)) return *trigram;
    const auto context = binLM_->getBigram(w2, w1);
    const float backoff = context ? context->second : 0.0f;
    return backoff + bigramOrBackoff(w1, wordId);
  }
  if (w1 == -1) return binLM_->getUnigram(wordId).first;
  return bigramOrBackoff(w1, wordId);
}

void ZanvoEngine::addToBeam(Beam& beam, const State& state, int32_t beamSize) {
  const int32_t previous = previousWord(state);
  for (const State*& kept : beam) {
    if (kept->wordId == state.wordId && previousWord(*kept) == previous) {
      if (state.score > kept->score) kept = arena_.make(state);
      return;
    }
  }
  beam.push_back(arena_.make(state));
  if (beam.size() > 2 * static_cast<size_t>(beamSize)) {
    sortByScore(beam);
    beam.resize(static_cast<size_t>(beamSize));
  }
}

ZanvoEngine::Path ZanvoEngine::backtrace(const State* state) const {
  Path path;
  path.score = state ? state->score : 0.0f;
  for (const State* s = state; s != nullptr; s = s->back) {
    if (s->wordId == -1) continue;
    path.wordPath.push_back(vocab_->get(s->wordId));
    if (s->pinyinStr != nullptr) {
      StringPool::SplitList parts = StringPool::shared().getSplit(*s->pinyinStr, StringPool::APOSTROPHE);
      path.pinyinSegments.insert(path.pinyinSegments.end(), parts->rbegin(), parts->rend());
    }
  }
  std::reverse(path.wordPath.begin(), path.wordPath.end());
  std::reverse(path.pinyinSegments.begin(), path.pinyinSegments.end());
  for (const std::string& word : path.wordPath) path.sentence += word;
  return path;
}

std::vector<ZanvoEngine::Path> ZanvoEngine::solve(std::string_view pinyin, int32_t limit) {
  if (pinyin.empty()) return {};
  lattice_.reset(pinyin, config_.get(), pinyinDAT_.get());
  return searchLattice(limit);
}

std::vector<ZanvoEngine::Path> ZanvoEngine::solveWithPyList(const PyCodeList& pyList, int32_t limit) {
  if (pyList.empty()) return {};
  for (const auto& position : pyList) {
    if (position.empty()) return {};
  }
  lattice_.resetWithPyList(pyList, config_.get(), pinyinDAT_.get(), false);
  return searchLattice(limit);
}

std::vector<ZanvoEngine::Path> ZanvoEngine::searchLattice(int32_t limit) {
  const int32_t n = lattice_.length();
  // Length 0: the input was refused as too long, or held only apostrophes.
  // The start state alone is no sentence.
  if (n < 1) return {};

  // The beams go back to the list pool on every way out.
  struct BeamsLease {
    ZanvoEngine& engine;
    ~BeamsLease() { engine.listPool_.releaseAll(engine.beams_); }
  } lease{*this};
  beams_.clear();
  for (int32_t i = 0; i <= n; ++i) beams_.push_back(listPool_.acquire());
  arena_.clear();
  beams_[0].push_back(arena_.make(State{}));

  const auto& heads = lattice_.nodesHead();
  const auto& next = lattice_.edgesNext();
  const auto& ends = lattice_.edgesTo();
  const auto& weights = lattice_.edgesWeight();
  const auto& spelled = lattice_.edgesPinyinStr();
  for (int32_t i = 0; i < n; ++i) {
    const Beam& from = beams_[i];
    if (from.empty()) continue;
    for (int32_t e = heads[i]; e != -1; e = next[e]) {
      const int32_t to = ends[e];
      const std::span<const int32_t> words = lattice_.edgeCandidates(e);
      if (to > n || words.empty()) continue;
      const float weight = weights[e];
      Beam& target = beams_[to];
      for (int32_t word : words) {
        for (const State* s : from) {
          addToBeam(target, State{score(*s, word) + s->score + weight, word, s, &spelled[e]}, beamSize_);
        }
      }
    }
  }

  Beam& last = beams_[n];
  std::vector<Path> result;
  if (last.empty()) return result;
  sortByScore(last);
  std::unordered_set<std::string> sentences;
  for (const State* state : last) {
    if (static_cast<int64_t>(result.size()) >= limit) break;
    Path path = backtrace(state);
    if (sentences.insert(path.sentence).second) result.push_back(std::move(path));
  }
  return result;
}

EngineResult ZanvoEngine::candidatesWithSplit(std::string_view pinyin, int32_t limit) {
  return toEngineResult(solve(pinyin, limit));
}

EngineResult ZanvoEngine::candidatesWithSplit(const PyCodeList& pyList, int32_t limit) {
  return toEngineResult(solveWithPyList(pyList, limit));
}

std::vector<std::string> ZanvoEngine::candidates(std::string_view pinyin) {
  return candidatesWithSplit(pinyin, 10).candidates;
}

std::vector<std::string> ZanvoEngine::getSplitPinyin(std::string_view pinyin) {
  std::vector<Path> paths = solve(pinyin, 1);
  if (paths.empty()) return {};
  return std::move(paths.front().pinyinSegments);
}

}  // namespace zanvo
