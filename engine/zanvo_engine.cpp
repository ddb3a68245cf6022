// The decoder pool, the construction of a decoder and its value records.
#include "engine/zanvo_engine.h"

#include <sstream>
#include <stdexcept>

#include "base/mutex.h"
#include "engine/constant/ze_config_delegate.h"
#include "engine/utils/engine_data.h"

namespace zanvo {
namespace {

// Indexed by the PerformanceMode ordinal.
constexpr int32_t kBeamWidths[] = {20, 15, 15};
// A mode added to PerformanceMode needs an entry here and in kBeamWidths, because init indexes
// both arrays without a bounds check.
constexpr int32_t kPoolSizes[] = {5, 2, 1};

// The pool. Every field is guarded by `mu`; `freed` wakes the borrowers that
// wait for a decoder.
struct Pool {
  Mutex mu;
  CondVar freed;
  std::vector<std::shared_ptr<ZanvoEngine>> engines GUARDED_BY(mu);  // empty: no pool
  // Runs parallel to engines: available[i] is true while engines[i] is not lent. Both vectors
  // change size together under the mutex, so an index valid in one is valid in the other.
  std::vector<bool> available GUARDED_BY(mu);
};

// The local static is constructed on the first call, and the language makes that construction safe
// when several threads arrive together.
Pool& pool() {
  static Pool instance;
  return instance;
}

// Lends the lowest free decoder.
std::shared_ptr<ZanvoEngine> takeFree(Pool& p) REQUIRES(p.mu) {
  // Finding a free flag and clearing it happen under one hold of the mutex, so two borrowers
  // cannot get the same decoder. With flags {false, true, true} decoder 1 is lent. Null means that
  // all are busy or that there is no pool.
  for (size_t i = 0; i < p.available.size(); ++i) {
    if (p.available[i]) {
      p.available[i] = false;
      return p.engines[i];
    }
  }
  return nullptr;
}

void checkReaders(const std::shared_ptr<const Vocab>& vocab, const std::shared_ptr<const BinLM>& binLM,
                  const std::shared_ptr<const PinyinDAT>& pinyinDAT) {
  // The configuration is not checked, as init falls back to STANDARD without one.
  if (!vocab || !binLM || !pinyinDAT) throw std::invalid_argument("The decoder needs all three data readers.");
}

void checkBeamSize(int32_t beamSize) {
  if (beamSize < 1) throw std::invalid_argument("beamSize must be at least 1, got " + std::to_string(beamSize));
}

}  // namespace

// The list size of 2 * beamSize matches how far addToBeam lets a beam grow before trimming it:
// width 20 gives 40 states.
ZanvoEngine::ZanvoEngine(std::shared_ptr<const Vocab> vocab, std::shared_ptr<const BinLM> binLM,
                         std::shared_ptr<const PinyinDAT> pinyinDAT, std::shared_ptr<const ZEConfigDelegate> config,
                         int32_t beamSize)
    : vocab_(std::move(vocab)),
      binLM_(std::move(binLM)),
      pinyinDAT_(std::move(pinyinDAT)),
      config_(std::move(config)),
      beamSize_(beamSize),
      lattice_(kMaxNodes, kMaxEdges),
      listPool_(kMaxPooledLists, 2 * beamSize) {}

std::shared_ptr<ZanvoEngine> ZanvoEngine::init(std::shared_ptr<const Vocab> vocab,
                                               std::shared_ptr<const BinLM> binLM,
                                               std::shared_ptr<const PinyinDAT> pinyinDAT,
                                               std::shared_ptr<const ZEConfigDelegate> config,
                                               std::optional<int32_t> beamSize, std::optional<int32_t> poolSize) {
  Pool& p = pool();
  MutexLock lock(p.mu);
  // Every path, the one-decoder pool included, builds under the mutex, so two
  // first calls never both build.
  if (!p.engines.empty()) return p.engines.front();

  // Arguments are checked only when a pool is about to be built; a call that finds one has already
  // returned, whatever it was given.
  checkReaders(vocab, binLM, pinyinDAT);
  const PerformanceMode mode = config ? config->performanceMode() : PerformanceMode::STANDARD;
  const auto ordinal = static_cast<size_t>(mode);
  // The two overrides are independent: beamSize 10 in BALANCED mode gives two decoders of width
  // 10.
  const int32_t width = beamSize.value_or(kBeamWidths[ordinal]);
  const int32_t size = poolSize.value_or(kPoolSizes[ordinal]);
  if (size < 0) throw std::invalid_argument("capacity must be non-negative.");
  if (size == 0) throw std::invalid_argument("poolSize must be at least 1.");
  checkBeamSize(width);

  // The decoders are collected in a local vector first, so if a constructor throws, the pool stays
  // empty and a later init can try again.
  std::vector<std::shared_ptr<ZanvoEngine>> engines;
  engines.reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    // The constructor is private, which rules out make_shared. The readers are passed as shared
    // pointers, so all decoders use the same data.
    engines.push_back(std::shared_ptr<ZanvoEngine>(new ZanvoEngine(vocab, binLM, pinyinDAT, config, width)));
  }
  // The flags must be sized before the move, which empties engines. This is also the last step
  // that can throw, and the pool still counts as absent until the move.
  p.available.assign(engines.size(), true);
  p.engines = std::move(engines);
  // A borrower that was already waiting when reset dropped an earlier pool may still be asleep; it
  // wakes here and can take a decoder of the new one.
  p.freed.notifyAll();
  // Returning decoder 0 does not lend it: its flag stays true, so acquire can hand out the same
  // decoder.
  return p.engines.front();
}

std::shared_ptr<ZanvoEngine> ZanvoEngine::initParallel(const std::string& vocabPath, const std::string& binLMPath,
                                                       const std::string& pinyinDATPath,
                                                       std::shared_ptr<const ZEConfigDelegate> config,
                                                       std::optional<int32_t> beamSize,
                                                       std::optional<int32_t> poolSize) {
  // Loading runs before init takes the pool mutex, so borrowers are not blocked by file work. The
  // files are loaded even when a pool exists, and init then ignores them.
  EngineData data = loadEngineDataParallelBlocking(vocabPath, binLMPath, pinyinDATPath);
  return init(std::move(data.vocab), std::move(data.binLM), std::move(data.pinyinDAT), std::move(config), beamSize,
              poolSize);
}

std::shared_ptr<ZanvoEngine> ZanvoEngine::acquire() {
  Pool& p = pool();
  MutexLock lock(p.mu);
  return takeFree(p);
}

std::shared_ptr<ZanvoEngine> ZanvoEngine::acquireUntil(std::chrono::steady_clock::time_point deadline) {
  Pool& p = pool();
  MutexLock lock(p.mu);
  while (true) {
    // No pool: nothing would ever be freed, so do not wait for one.
    if (p.engines.empty()) return nullptr;
    // Trying before waiting means that even a deadline already past gets a free decoder. Each
    // wake-up returns to the top, since another borrower may have been quicker or the pool may be
    // gone.
    if (auto engine = takeFree(p)) return engine;
    // A decoder may be released between the timeout and the moment the mutex is held again, so one
    // last try is made before giving up.
    if (!p.freed.waitUntil(p.mu, deadline)) return takeFree(p);
  }
}

void ZanvoEngine::release(const std::shared_ptr<ZanvoEngine>& engine) {
  // An empty or moved-from Lease passes null here when it is destroyed.
  if (!engine) return;
  Pool& p = pool();
  {
    // The lock ends with this block, before the notification, so that woken borrowers do not run
    // straight into a held mutex.
    MutexLock lock(p.mu);
    size_t i = 0;
    while (i < p.engines.size() && p.engines[i] != engine) ++i;
    if (i == p.engines.size()) return;
    // Release once per borrowing: the flag does not record who holds the decoder, so a late second
    // call would free it under its next borrower.
    p.available[i] = true;
  }
  // Every waiter re-checks; one whose wait has just timed out must not swallow
  // the only wake-up.
  p.freed.notifyAll();
}

void ZanvoEngine::reset() {
  Pool& p = pool();
  MutexLock lock(p.mu);
  // Idle decoders are destroyed here unless someone else still holds a pointer; a lent one lives
  // until its borrower lets go.
  p.engines.clear();
  p.available.clear();
}

std::shared_ptr<ZanvoEngine> ZanvoEngine::forTesting(std::shared_ptr<const Vocab> vocab,
                                                     std::shared_ptr<const BinLM> binLM,
                                                     std::shared_ptr<const PinyinDAT> pinyinDAT,
                                                     std::shared_ptr<const ZEConfigDelegate> config,
                                                     int32_t beamSize) {
  checkReaders(vocab, binLM, pinyinDAT);
  checkBeamSize(beamSize);
  return std::shared_ptr<ZanvoEngine>(
      new ZanvoEngine(std::move(vocab), std::move(binLM), std::move(pinyinDAT), std::move(config), beamSize));
}

std::shared_ptr<ZanvoEngine> ZanvoEngine::instance() {
  Pool& p = pool();
  MutexLock lock(p.mu);
  if (p.engines.empty()) throw std::logic_error("ZanvoEngine has not been initialized. Call ZanvoEngine.init() first.");
  return p.engines.front();
}

bool ZanvoEngine::isInitialized() {
  Pool& p = pool();
  MutexLock lock(p.mu);
  return !p.engines.empty();
}

int32_t ZanvoEngine::poolSize() {
  Pool& p = pool();
  MutexLock lock(p.mu);
  return static_cast<int32_t>(p.engines.size());
}

const ZanvoEngine::State* ZanvoEngine::StateArena::make(const State& state) {
  // used_ counts states across all chunks: 5000 means chunk 1, slot 904. It grows by one per call,
  // so at most one new chunk is needed. After a truncation the existing chunks are overwritten,
  // and pointers to states past the cut no longer show their old contents.
  const size_t chunk = used_ / kChunk;
  // Growing the vector moves only the owning pointers, not the arrays, so State pointers handed
  // out earlier stay valid.
  if (chunk == chunks_.size()) chunks_.push_back(std::make_unique<State[]>(kChunk));
  State* slot = &chunks_[chunk][used_ % kChunk];
  *slot = state;
  ++used_;
  return slot;
}

bool ZanvoEngine::State::operator==(const State& other) const {
  // Identical pointers, two nulls included, are equal without a look at their targets; a single
  // null is unequal. For back, *a == *b calls this operator again, walking both histories until
  // they share a state, differ or end.
  auto same = [](const auto* a, const auto* b) { return a == b || (a != nullptr && b != nullptr && *a == *b); };
  return score == other.score && wordId == other.wordId && same(back, other.back) &&
         same(pinyinStr, other.pinyinStr);
}

std::string ZanvoEngine::State::toString() const {
  // The history is printed nested, one recursive call per word, down to the start state's null.
  std::ostringstream out;
  out << "State(score=" << score << ", wordId=" << wordId << ", back=" << (back ? back->toString() : "null")
      << ", pinyinStr=" << (pinyinStr ? *pinyinStr : "null") << ")";
  return out.str();
}

std::string ZanvoEngine::Path::toString() const {
  auto list = [](const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    return text + "]";
  };
  std::ostringstream out;
  out << "Path(sentence=" << sentence << ", wordPath=" << list(wordPath)
      << ", pinyinSegments=" << list(pinyinSegments) << ", score=" << score << ")";
  return out.str();
}

}  // namespace zanvo
