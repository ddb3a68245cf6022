// The decoder's sentence search: beam search over the word lattice, scored by
// the trigram model with Katz back-off.
//
// Typing decodes one prefix after another, so a search keeps its beams and
// the next string search reuses those of the positions the two inputs share
// (see SearchMemo). The result is the same as a search from scratch: beam i
// sees the same edges in the same order and so the same insertions.
#include <algorithm>
#include <unordered_set>

#include "engine/utils/string_pool.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

// Two states whose last two words agree get the same trigram score for whatever follows, so the
// beam needs only the better one. The last word fills the high 32 bits and the one before it the
// low 32. The casts through uint32_t keep a -1 from sign-extending over the high half: word 5 with
// no predecessor gives 0x00000005ffffffff.
uint64_t recombinationKey(const ZanvoEngine::State& state) {
  const int32_t previous = state.back ? state.back->wordId : -1;
  return static_cast<uint64_t>(static_cast<uint32_t>(state.wordId)) << 32 | static_cast<uint32_t>(previous);
}

// Stable, highest score first, without the buffer std::stable_sort allocates;
// beams hold at most 2W + 1 states.
template <class T, class Score>
void sortByScore(std::vector<T>& items, Score score) {
  // Insertion sort; the strict comparisons never move an item past one of equal score, which is
  // what keeps it stable. Items already in place cost one comparison.
  for (size_t i = 1; i < items.size(); ++i) {
    if (!(score(items[i - 1]) < score(items[i]))) continue;
    T moving = std::move(items[i]);
    size_t j = i;
    for (; j > 0 && score(items[j - 1]) < score(moving); --j) items[j] = std::move(items[j - 1]);
    items[j] = std::move(moving);
  }
}

EngineResult toEngineResult(std::vector<ZanvoEngine::Path> paths) {
  EngineResult result;
  if (paths.empty()) return result;
  for (const ZanvoEngine::Path& path : paths) result.candidates.push_back(path.sentence);
  // Segments and words describe only the first path, so the paths must arrive best first, as
  // searchLattice returns them.
  result.splitPinyin = std::move(paths.front().pinyinSegments);
  result.wordPath = std::move(paths.front().wordPath);
  return result;
}

}  // namespace

// The first number of a unigram or bigram entry is its score and the second its back-off weight.
// These are added, not multiplied, so they act as logarithms. Without a bigram the result is the
// back-off weight of w1 plus the unigram score of w.
float ZanvoEngine::bigramOrBackoff(int32_t w1, int32_t w) const {
  if (auto bigram = binLM_->getBigram(w1, w)) return bigram->first;
  return binLM_->getUnigram(w1).second + binLM_->getUnigram(w).first;
}

// A wordId of -1 means no word, so the first word gets its unigram score and the second at most a
// bigram. Unlike scoreInContext, this looks for a trigram even when the bigram (w2, w1) is
// missing; the two agree as long as each trigram in the model has its first two words stored as a
// bigram.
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

// Collects the lookups that depend on the state alone, so that scoreInContext, which runs for each
// pair of word and state, repeats none of them.
ZanvoEngine::Context ZanvoEngine::contextOf(const State& state) const {
  Context context{-1, state.wordId, 0.0f, 0.0f, false};
  if (state.wordId == -1) return context;
  context.backoff1 = binLM_->getUnigram(state.wordId).second;
  if (state.back != nullptr && state.back->wordId != -1) {
    context.w2 = state.back->wordId;
    const auto bigram = binLM_->getBigram(context.w2, state.wordId);
    context.contextBackoff = bigram ? bigram->second : 0.0f;
    context.hasContextBigram = bigram.has_value();
  }
  return context;
}

float ZanvoEngine::scoreInContext(const Context& context, int32_t w, float unigram) const {
  if (context.w1 == -1) return unigram;
  // Without the context bigram the trigram lookup is skipped, and contextBackoff is then 0, so the
  // score is that of the bigram step alone.
  if (context.hasContextBigram) {
    if (auto trigram = binLM_->getTrigram(context.w2, context.w1, w)) return *trigram;
  }
  const auto bigram = binLM_->getBigram(context.w1, w);
  const float next = bigram ? bigram->first : context.backoff1 + unigram;
  return context.w2 != -1 ? context.contextBackoff + next : next;
}

// keys_ and states_ are parallel arrays and must change together. The beam may grow to twice
// beamSize before it is cut: with beamSize 10, the 21st state triggers a sort that keeps the best
// 10. A finished beam can therefore hold more than beamSize states, in no sorted order.
void ZanvoEngine::addToBeam(Beam& beam, const State& state, int32_t beamSize) {
  const uint64_t key = recombinationKey(state);
  const auto found = std::find(beam.keys_.begin(), beam.keys_.end(), key);
  if (found != beam.keys_.end()) {
    State& kept = beam.states_[static_cast<size_t>(found - beam.keys_.begin())];
    // On a tie the earlier state stays, so the order of insertion affects the result. A better
    // state takes over the slot of the one it replaces.
    if (state.score > kept.score) kept = state;
    return;
  }
  beam.keys_.push_back(key);
  beam.states_.push_back(state);
  if (beam.size() <= 2 * static_cast<size_t>(beamSize)) return;
  // Stable insertion sort, highest score first, keys moved along.
  auto& states = beam.states_;
  auto& keys = beam.keys_;
  for (size_t i = 1; i < states.size(); ++i) {
    if (!(states[i - 1].score < states[i].score)) continue;
    const State moving = states[i];
    const uint64_t movingKey = keys[i];
    size_t j = i;
    for (; j > 0 && states[j - 1].score < moving.score; --j) {
      states[j] = states[j - 1];
      keys[j] = keys[j - 1];
    }
    states[j] = moving;
    keys[j] = movingKey;
  }
  states.resize(static_cast<size_t>(beamSize));
  keys.resize(static_cast<size_t>(beamSize));
}

// Follows the back pointers from the last word to the start, so everything is gathered in reverse.
// Each word's segments are also appended backwards, which lets one final reversal restore them:
// "ni'hao" followed by "ma" is gathered as ma, hao, ni. A null state gives an empty path with
// score 0.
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
  // This has to come after the lattice reset and before memo_ is rewritten, because it compares
  // the new lattice with the previous search.
  const int32_t reuse = reusableBeams(pinyin);
  std::vector<Path> result = searchLattice(limit, reuse);
  const bool reusable = lattice_.length() > 0 && lattice_.edgeCount() < lattice_.maxEdges() &&
                        pinyin.find('\'') == std::string_view::npos;
  // The memo is filled only once the search has returned. If the search throws, its guard has
  // already marked the memo invalid.
  if (reusable) {
    memo_.valid = true;
    memo_.input.assign(pinyin);
    memo_.length = lattice_.length();
    memo_.completed = lattice_.hasCompletionEdges();
    memo_.fuzzySwitches = lattice_.fuzzySwitches();
  } else {
    memo_.valid = false;
  }
  return result;
}

std::vector<ZanvoEngine::Path> ZanvoEngine::solveWithPyList(const PyCodeList& pyList, int32_t limit) {
  if (pyList.empty()) return {};
  for (const auto& position : pyList) {
    if (position.empty()) return {};
  }
  lattice_.resetWithPyList(pyList, config_.get(), pinyinDAT_.get(), false);
  // beams_ is about to hold the beams of a code list, which no input string describes, so the next
  // string search must start afresh.
  memo_.valid = false;
  return searchLattice(limit, -1);
}

int32_t ZanvoEngine::reusableBeams(std::string_view input) const {
  // Apostrophes move the node positions; a full edge array may have dropped
  // edges that end early.
  if (!memo_.valid || lattice_.length() == 0 || input.find('\'') != std::string_view::npos ||
      lattice_.edgeCount() >= lattice_.maxEdges() || lattice_.fuzzySwitches() != memo_.fuzzySwitches) {
    return -1;
  }
  // Without apostrophes a character count is also a node position, so the length of the common
  // prefix is the last position both searches may share.
  const auto common = static_cast<int32_t>(
      std::mismatch(input.begin(), input.end(), memo_.input.begin(), memo_.input.end()).first - input.begin());
  int32_t last = common;
  // Completion edges depend on where an input ends, so a beam at the end of either input is not
  // shared if that input has them. Going from "niha" to "nihao", the common length is 4; if the
  // old search had completions, only beams 0 to 3 are reused.
  if ((common == memo_.length && memo_.completed) || (common == lattice_.length() && lattice_.hasCompletionEdges())) {
    --last;
  }
  return last;
}

void ZanvoEngine::dropBeams() {
  listPool_.releaseAll(beams_);
  memo_.valid = false;
}

// Copies the states into the arena, where their addresses stay fixed for the back pointers of
// later states. Spellings are copied too, because the state points into the lattice, which the
// next search resets. States that share a spelling pointer share one copy.
void ZanvoEngine::freeze(Beam& beam) {
  spellingCopies_.clear();
  beam.frozen_.clear();
  for (State state : beam.states_) {
    if (state.pinyinStr != nullptr) {
      auto copy = std::find_if(spellingCopies_.begin(), spellingCopies_.end(),
                               [&](const auto& c) { return c.first == state.pinyinStr; });
      if (copy == spellingCopies_.end()) {
        // Strings beyond spellingsUsed_ are left over from earlier searches and are overwritten.
        // Pointers to the stored strings are kept, so growing spellings_ must not move its
        // elements.
        if (spellingsUsed_ == spellings_.size()) spellings_.emplace_back();
        std::string& stored = spellings_[spellingsUsed_++];
        stored.assign(*state.pinyinStr);
        copy = spellingCopies_.emplace(spellingCopies_.end(), state.pinyinStr, &stored);
      }
      state.pinyinStr = copy->second;
    }
    beam.frozen_.push_back(arena_.make(state));
  }
  // The entry's index is the beam's position, so beams must be frozen once each, in ascending
  // order, starting with beam 0.
  frozenEnd_.emplace_back(arena_.size(), spellingsUsed_);
}

void ZanvoEngine::truncateFrozen(int32_t last) {
  if (last < 0) {
    arena_.truncate(0);
    spellingsUsed_ = 0;
    frozenEnd_.clear();
    return;
  }
  // Beams are frozen in order, so all that belongs to later beams lies past the marks recorded for
  // beam `last`, and cutting there leaves the earlier states and spellings untouched.
  arena_.truncate(frozenEnd_[last].first);
  spellingsUsed_ = frozenEnd_[last].second;
  frozenEnd_.resize(static_cast<size_t>(last) + 1);
}

std::vector<ZanvoEngine::Path> ZanvoEngine::searchLattice(int32_t limit, int32_t reuseUpTo) {
  const int32_t n = lattice_.length();
  // Length 0: the input was refused as too long, or held only apostrophes.
  // The start state alone is no sentence.
  if (n < 1) {
    dropBeams();
    return {};
  }

  // On any failure the beams go back to the list pool and nothing is reused.
  struct Guard {
    ZanvoEngine& engine;
    bool done = false;
    ~Guard() {
      if (!done) engine.dropBeams();
    }
  } guard{*this};

  // Beam 0 holds nothing but the start state, so sharing only that position is treated as a new
  // search.
  if (reuseUpTo <= 0) {
    dropBeams();
    truncateFrozen(-1);
    reuseUpTo = 0;
    beams_.push_back(listPool_.acquire());
    addToBeam(beams_[0], State{}, beamSize_);
    freeze(beams_[0]);
  } else {
    // Beams 0 .. reuseUpTo are complete (frozen) from the last search; the
    // rest go back, and so do their frozen states.
    std::vector<Beam> stale(std::make_move_iterator(beams_.begin() + reuseUpTo + 1),
                            std::make_move_iterator(beams_.end()));
    beams_.resize(static_cast<size_t>(reuseUpTo) + 1);
    listPool_.releaseAll(stale);
    truncateFrozen(reuseUpTo);
  }
  while (beams_.size() < static_cast<size_t>(n) + 1) beams_.push_back(listPool_.acquire());

  const auto& heads = lattice_.nodesHead();
  const auto& next = lattice_.edgesNext();
  const auto& ends = lattice_.edgesTo();
  const auto& weights = lattice_.edgesWeight();
  const auto& spellings = lattice_.edgesPinyinStr();
  for (int32_t i = 0; i < n; ++i) {
    Beam& from = beams_[i];
    // This comes before the test for an empty beam so that unreachable positions also get their
    // entry in frozenEnd_; skipping one would shift the marks of all later beams.
    if (i > reuseUpTo) freeze(from);
    if (from.empty()) continue;
    // Contexts are computed at the first edge that is really used. A position whose edges all end
    // in reused beams costs no model lookups.
    bool haveContexts = false;
    for (int32_t e = heads[i]; e != -1; e = next[e]) {
      const int32_t to = ends[e];
      const std::span<const int32_t> words = lattice_.edgeCandidates(e);
      // Edges into a reused beam are in it already.
      if (to > n || to <= reuseUpTo || words.empty()) continue;
      if (!haveContexts) {
        contexts_.clear();
        for (const State* s : from.frozen_) contexts_.push_back(contextOf(*s));
        haveContexts = true;
      }
      const float weight = weights[e];
      const std::string* spelled = &spellings[e];
      Beam& target = beams_[to];
      // The order of edges, words and states decides which of two equal scores survives in
      // addToBeam. It must stay the same for reused beams to match a search from scratch.
      for (int32_t word : words) {
        const float unigram = binLM_->getUnigram(word).first;
        for (size_t k = 0; k < from.size(); ++k) {
          const State* s = from.frozen_[k];
          const float step = scoreInContext(contexts_[k], word, unigram);
          // The back pointer refers to the frozen copy, never to from.states_, whose elements move
          // when a beam is sorted. The spelling still points into the lattice until the target
          // beam is frozen.
          addToBeam(target, State{step + s->score + weight, word, s, spelled}, beamSize_);
        }
      }
    }
  }

  Beam& last = beams_[n];
  // The loop stops before position n, so the last beam is frozen here, unless it was reused whole
  // and is frozen already.
  if (n > reuseUpTo) freeze(last);
  // Ranked in a copy: the beam keeps its order for a later reuse.
  ranked_.assign(last.frozen_.begin(), last.frozen_.end());
  sortByScore(ranked_, [](const State* s) { return s->score; });
  std::vector<Path> result;
  std::unordered_set<std::string> sentences;
  for (const State* state : ranked_) {
    // The cast makes the comparison signed, so a zero or negative limit yields no results.
    if (static_cast<int64_t>(result.size()) >= limit) break;
    Path path = backtrace(state);
    // Different word sequences can join to the same sentence. Only the best-ranked one is kept,
    // and the duplicates do not count towards the limit.
    if (sentences.insert(path.sentence).second) result.push_back(std::move(path));
  }
  guard.done = true;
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
