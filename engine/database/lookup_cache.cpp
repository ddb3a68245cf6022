#include "engine/database/lookup_cache.h"

namespace zanvo {

LookupCache::LookupCache() = default;

std::shared_ptr<const LookupCache::WordMap> LookupCache::words() const {
  ReaderMutexLock lock(mu_);
  return std::make_shared<const WordMap>(words_);
}

std::shared_ptr<const LookupCache::KeySet> LookupCache::missing() const {
  ReaderMutexLock lock(mu_);
  return std::make_shared<const KeySet>(missing_);
}

std::optional<CodeTableList> LookupCache::find(const std::string& key) const {
  Words shared;
  {
    ReaderMutexLock lock(mu_);
    auto it = words_.find(key);
    if (it == words_.end()) return std::nullopt;
    shared = it->second;
  }
  CodeTableList copies;
  copies.reserve(shared.size());
  for (const auto& record : shared) copies.push_back(record->copy());
  return copies;
}

bool LookupCache::isMissing(const std::string& key) const {
  ReaderMutexLock lock(mu_);
  return missing_.contains(key);
}

void LookupCache::put(const std::string& key, const CodeTableList& list) {
  Words stored;
  stored.reserve(list.size());
  for (const auto& record : list) {
    if (record) stored.push_back(record->copy());
  }
  MutexLock writer(writerMu_);
  Words old;
  {
    WriterMutexLock lock(mu_);
    Words& slot = words_[key];
    old.swap(slot);
    slot = std::move(stored);
  }
  // `old` is freed here, outside the lock.
}

void LookupCache::putMissing(const std::string& key) {
  std::string copy = key;
  MutexLock writer(writerMu_);
  WriterMutexLock lock(mu_);
  missing_.insert(std::move(copy));
}

void LookupCache::clear() {
  WordMap oldWords;
  KeySet oldKeys;
  {
    MutexLock writer(writerMu_);
    WriterMutexLock lock(mu_);
    oldWords.swap(words_);
    oldKeys.swap(missing_);
  }
  // The old entries are freed here, outside both locks.
}

}  // namespace zanvo
