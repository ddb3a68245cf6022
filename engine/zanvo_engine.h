// ZanvoEngine: the sentence decoder and its pool.
//
// One decoder turns pinyin into the best whole sentences (beam search over its
// word lattice, scored by the trigram model with Katz back-off) or into the
// best single words (unigram order). It owns a Lattice(512, 2048), a pool of
// beam lists and a state arena, and shares the three read-only readers
// (Vocab, BinLM, PinyinDAT) with every other decoder: nothing is copied per
// decoder. It keeps the beams of its last string search; the next one reuses
// those of the positions both inputs share (typing, backspace, a corrected
// letter late in the input) and answers exactly as a fresh search would.
//
// The class's static side is the pool, built once by init / initParallel:
//   mode        decoders  beam width
//   STANDARD    5         20
//   BALANCED    2         15
//   LOW_POWER   1         15
// The mode is read from the configuration once, when the pool is built;
// explicit beamSize / poolSize override the table. Only the first successful
// init builds; later calls return decoder 0 of the existing pool, until reset.
//
// Borrowing. A decoder serves one borrower at a time:
//   - acquire() lends the lowest free decoder or none at once; release() gives
//     it back (identity; a decoder not in the current pool changes nothing).
//   - acquireFor(limit) / acquireUntil(deadline) wait while every decoder is
//     busy, at most until the deadline, then answer none. Without a pool they
//     answer none at once: a request made before the engine has started (or
//     after its start failed) goes without the decoder's part.
//   - Lease releases on destruction; withEngineFor(limit, block) runs
//     block(ZanvoEngine*) with a decoder or nullptr and always releases;
//     withEngine uses kDefaultAcquireWait; tryWithEngine never waits and
//     skips the block when none is free.
// Callers with a time budget (a strategy's 1000 ms, nine-key's 500 ms) pass
// it, for example:
//   EngineResult r = ZanvoEngine::withEngineFor(500ms, [&](ZanvoEngine* e) {
//     return e ? e->candidates1Gram(pyList, 20, false) : EngineResult{};
//   });
//
// Thread-safety: every static operation may be called from any thread; one
// mutex guards the pool and its flags and is never held while a block or a
// search runs. A decoder instance is NOT thread-safe: its lattice, beams and
// arena are unsynchronised, so only the thread that holds it (between acquire
// and release) may call its searches. The shared readers are immutable.
#ifndef ZANVO_ENGINE_ZANVO_ENGINE_H_
#define ZANVO_ENGINE_ZANVO_ENGINE_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/array_list_pool.h"
#include "engine/constant/engine_result.h"
#include "engine/lattice/lattice.h"
#include "engine/lattice/pinyin_dat.h"
#include "engine/lattice/vocab.h"
#include "engine/pyData/py_string.h"
#include "engine/slm/bin_lm.h"

namespace zanvo {

class ZEConfigDelegate;

class ZanvoEngine {
 public:
  static constexpr std::string_view SDK_VERSION = "4.0.1";
  static constexpr int32_t DEFAULT_POOL_SIZE = 5;
  static constexpr int32_t kMaxNodes = 512;
  static constexpr int32_t kMaxEdges = 2048;
  static constexpr int32_t kMaxPooledLists = 512;
  // What withEngine waits for a busy pool.
  static constexpr std::chrono::milliseconds kDefaultAcquireWait{1000};

  // One partial decoding ending at a lattice position. `back` points at the
  // state it extends and `pinyinStr` at the producing edge's spelling; both
  // live in the decoder (arena, lattice) until its next search.
  struct State {
    float score = 0.0f;
    int32_t wordId = -1;                    // -1: the start state
    const State* back = nullptr;            // null: the start state
    const std::string* pinyinStr = nullptr;  // null: the start state

    // Field by field; back and pinyinStr compare what they point at.
    bool operator==(const State& other) const;
    // "State(score=-1.5, wordId=3, back=State(...), pinyinStr=ni'hao)".
    std::string toString() const;
  };

  // One decoded sentence.
  struct Path {
    std::string sentence;                     // the words, no separator
    std::vector<std::string> wordPath;
    std::vector<std::string> pinyinSegments;  // the syllables, in order
    float score = 0.0f;

    bool operator==(const Path& other) const = default;
    // "Path(sentence=你好, wordPath=[你好], pinyinSegments=[ni, hao], score=-2.5)".
    std::string toString() const;
  };

  // The states that end at one lattice position, by value while the beam is
  // built; frozen(i) is the stable copy of state i once the beam is complete.
  // The recombination keys (last two words) sit in an array of their own, so
  // that the scan of every insertion stays within a few cache lines.
  class Beam {
   public:
    size_t size() const { return states_.size(); }
    bool empty() const { return states_.empty(); }
    const State& operator[](size_t i) const { return states_[i]; }
    const State* frozen(size_t i) const { return frozen_[i]; }
    void reserve(size_t n) {
      keys_.reserve(n + 1);
      states_.reserve(n + 1);
    }
    void clear() {
      keys_.clear();
      states_.clear();
      frozen_.clear();
    }

   private:
    friend class ZanvoEngine;
    std::vector<uint64_t> keys_;
    std::vector<State> states_;
    std::vector<const State*> frozen_;
  };

  // ---- The pool ----

  // Builds the pool on the first successful call and returns its decoder 0.
  // Throws std::invalid_argument for missing readers, a negative poolSize
  // ("capacity must be non-negative."), a poolSize of 0 or a beamSize below 1;
  // nothing is published then.
  static std::shared_ptr<ZanvoEngine> init(std::shared_ptr<const Vocab> vocab, std::shared_ptr<const BinLM> binLM,
                                           std::shared_ptr<const PinyinDAT> pinyinDAT,
                                           std::shared_ptr<const ZEConfigDelegate> config,
                                           std::optional<int32_t> beamSize = std::nullopt,
                                           std::optional<int32_t> poolSize = std::nullopt);
  // Maps and checks the three files in parallel (blocking), then init. A
  // loader's error passes out unchanged and builds nothing.
  static std::shared_ptr<ZanvoEngine> initParallel(const std::string& vocabPath, const std::string& binLMPath,
                                                   const std::string& pinyinDATPath,
                                                   std::shared_ptr<const ZEConfigDelegate> config,
                                                   std::optional<int32_t> beamSize = std::nullopt,
                                                   std::optional<int32_t> poolSize = std::nullopt);

  static std::shared_ptr<ZanvoEngine> acquire();
  static std::shared_ptr<ZanvoEngine> acquireUntil(std::chrono::steady_clock::time_point deadline);
  static std::shared_ptr<ZanvoEngine> acquireFor(std::chrono::steady_clock::duration limit) {
    return acquireUntil(std::chrono::steady_clock::now() + limit);
  }
  static void release(const std::shared_ptr<ZanvoEngine>& engine);

  // A borrowed decoder, given back when the lease ends. May hold none.
  class Lease {
   public:
    Lease() = default;
    explicit Lease(std::shared_ptr<ZanvoEngine> engine) : engine_(std::move(engine)) {}
    ~Lease() { release(engine_); }
    Lease(Lease&& other) noexcept : engine_(std::move(other.engine_)) {}
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        release(engine_);
        engine_ = std::move(other.engine_);
      }
      return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    ZanvoEngine* get() const { return engine_.get(); }
    ZanvoEngine* operator->() const { return engine_.get(); }
    ZanvoEngine& operator*() const { return *engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

   private:
    std::shared_ptr<ZanvoEngine> engine_;
  };

  static Lease leaseFor(std::chrono::steady_clock::duration limit) { return Lease(acquireFor(limit)); }

  // block(ZanvoEngine*) with a decoder, or with nullptr when none was free
  // within `limit`; the decoder goes back also when the block throws.
  template <class Block>
  static auto withEngineFor(std::chrono::steady_clock::duration limit, Block&& block) {
    Lease lease = leaseFor(limit);
    return std::forward<Block>(block)(lease.get());
  }
  template <class Block>
  static auto withEngine(Block&& block) {
    return withEngineFor(kDefaultAcquireWait, std::forward<Block>(block));
  }
  // block(ZanvoEngine&) when a decoder is free at once: its result (true for
  // a void block); none, without running the block, when every one is busy.
  // The input method's main thread borrows only this way: it never waits.
  template <class Block>
  static auto tryWithEngine(Block&& block) {
    using R = std::invoke_result_t<Block, ZanvoEngine&>;
    using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
    Lease lease(acquire());
    if (!lease) return std::optional<Out>();
    if constexpr (std::is_void_v<R>) {
      std::forward<Block>(block)(*lease);
      return std::optional<Out>(true);
    } else {
      return std::optional<Out>(std::forward<Block>(block)(*lease));
    }
  }

  // Drops the pool. Lent decoders stay usable by their borrowers; giving them
  // back later changes nothing.
  static void reset();
  // A decoder built like a pooled one, outside the pool. Throws
  // std::invalid_argument like init.
  static std::shared_ptr<ZanvoEngine> forTesting(std::shared_ptr<const Vocab> vocab,
                                                 std::shared_ptr<const BinLM> binLM,
                                                 std::shared_ptr<const PinyinDAT> pinyinDAT,
                                                 std::shared_ptr<const ZEConfigDelegate> config, int32_t beamSize);
  // Decoder 0 of the pool, lent or not. Throws std::logic_error "ZanvoEngine
  // has not been initialized. Call ZanvoEngine.init() first." without a pool.
  static std::shared_ptr<ZanvoEngine> instance();
  static bool isInitialized();
  static int32_t poolSize();

  // ---- Sentences ----

  // The best sentences covering all of `pinyin`, best first, at most `limit`
  // (nothing for limit <= 0), no two alike. Empty when no path covers the
  // input, for an empty input and for one the lattice refuses (too long).
  std::vector<Path> solve(std::string_view pinyin, int32_t limit);
  // The same over syllable positions of alternative codes; empty when the
  // list or any position is empty.
  std::vector<Path> solveWithPyList(const PyCodeList& pyList, int32_t limit);
  // candidates: the paths' sentences; splitPinyin and wordPath: those of the
  // best path. All empty without a path.
  EngineResult candidatesWithSplit(std::string_view pinyin, int32_t limit);
  EngineResult candidatesWithSplit(const PyCodeList& pyList, int32_t limit);
  // The sentences of candidatesWithSplit(pinyin, 10).
  std::vector<std::string> candidates(std::string_view pinyin);
  // The syllables of the best path, or empty.
  std::vector<std::string> getSplitPinyin(std::string_view pinyin);

  // ---- Single words ----

  // The words of the lattice edges that span all of `pinyin`, by unigram
  // probability (stable: ties keep newest-edge-first, then index order), at
  // most `limit`; not de-duplicated. splitPinyin: the syllables of the first
  // spanning edge. Throws std::invalid_argument for a negative limit.
  EngineResult candidates1Gram(std::string_view pinyin, int32_t limit);
  // The words spelled by one alternative per position (each position's first
  // 4, the last one's first 32; a last position of bare initials stands for
  // their full syllables; at most 64 combinations), by unigram probability,
  // each text once (a word's rare reading has an id of its own). With
  // allowOneMoreSyllable, instead one word per combination that is exactly
  // one syllable longer. splitPinyin: the first alternative of each given
  // position. Throws std::invalid_argument for a negative limit.
  EngineResult candidates1Gram(const PyCodeList& pyList, int32_t limit, bool allowOneMoreSyllable);

  // ---- Steps of the search, public for tests ----

  // Log probability of `wordId` after `state` by back-off: trigram, else
  // bo(w2 w1) + [bigram, else bo(w1) + unigram]; unigram after the start.
  float score(const State& state, int32_t wordId) const;
  // Replaces the state with the same last two words only when `state` is
  // strictly better; otherwise appends it, and past 2 * beamSize states keeps
  // the best beamSize (stable).
  static void addToBeam(Beam& beam, const State& state, int32_t beamSize);
  Path backtrace(const State* state) const;

  int32_t beamSize() const { return beamSize_; }
  const Lattice& lattice() const { return lattice_; }
  const ZEConfigDelegate* config() const { return config_.get(); }
  const std::shared_ptr<const Vocab>& vocab() const { return vocab_; }
  const std::shared_ptr<const BinLM>& binLM() const { return binLM_; }
  const std::shared_ptr<const PinyinDAT>& pinyinDAT() const { return pinyinDAT_; }
  const ArrayListPool<Beam>& listPool() const { return listPool_; }

 private:
  ZanvoEngine(std::shared_ptr<const Vocab> vocab, std::shared_ptr<const BinLM> binLM,
              std::shared_ptr<const PinyinDAT> pinyinDAT, std::shared_ptr<const ZEConfigDelegate> config,
              int32_t beamSize);

  // The states of complete beams, in chunks that never move, laid out by
  // position (beam 0's first): dropping the beams past a position is a
  // truncation.
  class StateArena {
   public:
    const State* make(const State& state);
    void truncate(size_t size) { used_ = size; }
    size_t size() const { return used_; }

   private:
    static constexpr size_t kChunk = 4096;
    std::vector<std::unique_ptr<State[]>> chunks_;
    size_t used_ = 0;
  };

  // What scoring a word after one state needs of the state's history, looked
  // up once per state rather than once per (state, word).
  struct Context {
    int32_t w2;            // -1 without two words of history
    int32_t w1;            // -1 for the start state
    float contextBackoff;  // back-off of the bigram (w2, w1), 0 without it
    float backoff1;        // back-off of the unigram w1
    // Whether the model has the bigram (w2, w1); trigrams hang off bigrams,
    // so without it there is no trigram to look for.
    bool hasContextBigram;
  };

  // The last string search, kept so that the next one (typically the same
  // input one key longer or shorter, or a correction of it) redoes only the
  // positions past their common prefix. Beam i depends only on the edges
  // ending at positions <= i, and those depend only on the letters before i,
  // except the trailing-initial edges, which end at the input's length.
  struct SearchMemo {
    bool valid = false;
    std::string input;
    int32_t length = 0;
    bool completed = false;  // trailing-initial edges end at `length`
    uint32_t fuzzySwitches = 0;
  };

  // Runs the beam search over the lattice as the last reset left it. Beams
  // 0 .. reuseUpTo are kept from the previous search (-1: start afresh).
  std::vector<Path> searchLattice(int32_t limit, int32_t reuseUpTo);
  // How many beams of the previous search the lattice just built for `input`
  // can reuse: the last reusable position, or -1.
  int32_t reusableBeams(std::string_view input) const;
  // Gives every beam back to the list pool and forgets the last search.
  void dropBeams();
  // Copies the states of a complete beam into the arena, where the states of
  // later beams can point at them, with their spellings (which point into the
  // lattice until then) copied into spellings_.
  void freeze(Beam& beam);
  // Keeps the frozen states and spellings of beams 0 .. last only.
  void truncateFrozen(int32_t last);
  float bigramOrBackoff(int32_t w1, int32_t w) const;
  Context contextOf(const State& state) const;
  // score(state, w) for the state of `context`; `unigram` is the log
  // probability of w. The same additions in the same order.
  float scoreInContext(const Context& context, int32_t w, float unigram) const;
  // Sorts the collected (id, score) pairs and spells the best `limit`; with
  // uniqueTexts a text already spelled is skipped and takes no place.
  EngineResult rankWords(int32_t limit, std::vector<std::string> split, bool uniqueTexts);

  std::shared_ptr<const Vocab> vocab_;
  std::shared_ptr<const BinLM> binLM_;
  std::shared_ptr<const PinyinDAT> pinyinDAT_;
  std::shared_ptr<const ZEConfigDelegate> config_;
  int32_t beamSize_;
  Lattice lattice_;
  ArrayListPool<Beam> listPool_;
  StateArena arena_;
  std::vector<Beam> beams_;
  std::vector<std::pair<int32_t, float>> scored_;
  std::vector<Context> contexts_;
  SearchMemo memo_;
  // Spellings of frozen states, which outlive the lattice's reset; laid out by
  // position like the arena. Strings past spellingsUsed_ wait for reuse.
  std::deque<std::string> spellings_;
  size_t spellingsUsed_ = 0;
  // Per position, the arena size and spellingsUsed_ once its beam is frozen.
  std::vector<std::pair<size_t, size_t>> frozenEnd_;
  std::vector<std::pair<const std::string*, const std::string*>> spellingCopies_;
  std::vector<const State*> ranked_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_ZANVO_ENGINE_H_
