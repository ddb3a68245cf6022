/*
 * Shares a few worker threads among the holders of waiting lookups. LookupLine decides who waits,
 * who gives way and who runs next; TokenLookups guards it with a mutex and runs the callbacks
 * outside that lock. A lookup goes in through add(), a worker takes it with next(), runs it and
 * reports finished(), which must follow each next() or the holder keeps counting as busy.
 */
#include "cloud/server/token_lookups.h"

#include <algorithm>

#include "cloud/server/fair_share.h"

namespace zanvo {

bool LookupLine::add(const std::string& holder, TokenLookup lookup, std::vector<TokenLookup>& gaveWay) {
  if (waiting_ >= capacity_) {
    // Of holders waiting as many, the one whose newest lookup came last
    // gives way: the newest holding goes first.
    MostHolder<std::string> most;
    // The third value is smaller the later a holder's newest lookup came. With arrivals_ at 4, a
    // newest arrival of 3 gives 1 and one of 2 gives 2.
    for (const auto& [name, held] : holders_)
      if (!held.waiting.empty())
        most.offer(name, static_cast<int64_t>(held.waiting.size()), arrivals_ - held.waiting.back().first);
    if (most.newcomerGivesWay(static_cast<int64_t>(waiting(holder)))) return false;
    auto it = holders_.find(most.key());
    gaveWay.push_back(std::move(it->second.waiting.back().second));
    it->second.waiting.pop_back();
    --waiting_;
    forgetIfIdle(it);
  }
  // The holder is looked up afresh, as making room may have erased an entry.
  holders_[holder].waiting.emplace_back(arrivals_++, std::move(lookup));
  ++waiting_;
  return true;
}

// Fewest running first; then the holder whose last lookup began longest
// ago (one that had none, first), so that holders take turns on one
// connection too; then the oldest lookup.
bool LookupLine::goesBefore(const Holder& one, const Holder& other) {
  if (one.running != other.running) return one.running < other.running;
  if (one.lastStart != other.lastStart) return one.lastStart < other.lastStart;
  // Start numbers are unique, so two holders tie above only when neither has started a lookup yet.
  return one.waiting.front().first < other.waiting.front().first;
}

std::optional<std::pair<std::string, TokenLookup>> LookupLine::next() {
  auto chosen = holders_.end();
  for (auto it = holders_.begin(); it != holders_.end(); ++it) {
    const Holder& held = it->second;
    if (held.waiting.empty()) continue;
    if (chosen == holders_.end() || goesBefore(held, chosen->second)) chosen = it;
  }
  if (chosen == holders_.end()) return std::nullopt;
  Holder& held = chosen->second;
  std::pair<std::string, TokenLookup> taken(chosen->first, std::move(held.waiting.front().second));
  held.waiting.pop_front();
  ++held.running;
  // Counting from 1 keeps 0 free to mean that no lookup has begun.
  held.lastStart = ++starts_;
  --waiting_;
  return taken;
}

void LookupLine::finished(const std::string& holder) {
  auto it = holders_.find(holder);
  if (it == holders_.end()) return;
  --it->second.running;
  forgetIfIdle(it);
}

size_t LookupLine::waiting(const std::string& holder) const {
  auto it = holders_.find(holder);
  return it == holders_.end() ? 0 : it->second.waiting.size();
}

int LookupLine::running(const std::string& holder) const {
  auto it = holders_.find(holder);
  return it == holders_.end() ? 0 : it->second.running;
}

void LookupLine::forgetIfIdle(Holders::iterator it) {
  // Erasing also drops lastStart: a holder that comes back after being idle counts as one that has
  // had no turn.
  if (it->second.running <= 0 && it->second.waiting.empty()) holders_.erase(it);
}

TokenLookups::TokenLookups(int workers, size_t capacity) : line_(capacity) {
  for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { work(); });
}

TokenLookups::~TokenLookups() {
  {
    MutexLock lock(mu_);
    // Set under the lock, so that no worker can miss the wake between testing the flag and
    // starting to wait.
    stopping_ = true;
  }
  wake_.notifyAll();
  for (auto& worker : workers_) worker.join();
}

bool TokenLookups::add(const std::string& holder, TokenLookup lookup) {
  std::vector<TokenLookup> gaveWay;
  bool added;
  {
    MutexLock lock(mu_);
    // The refused lookup is dropped with neither callback run; the caller sees only false.
    if (stopping_) return false;
    added = line_.add(holder, std::move(lookup), gaveWay);
  }
  if (added) wake_.notifyOne();
  for (auto& displaced : gaveWay)
    if (displaced.gaveWay) displaced.gaveWay();
  return added;
}

size_t TokenLookups::waiting() const {
  MutexLock lock(mu_);
  return line_.waiting();
}

void TokenLookups::work() {
  for (;;) {
    std::optional<std::pair<std::string, TokenLookup>> next;
    {
      MutexLock lock(mu_);
      while (!stopping_ && !(next = line_.next())) wake_.wait(mu_);
      // Empty only when stopping: the flag is tested before next() is called, so lookups still in
      // line are left there.
      if (!next) return;
    }
    if (next->second.run) next->second.run();
    // What the lookup held goes before the lock is taken again.
    next->second = TokenLookup{};
    MutexLock lock(mu_);
    // No wake is needed: running counts only order the choice and hold no waiting lookup back.
    line_.finished(next->first);
  }
}

}  // namespace zanvo
