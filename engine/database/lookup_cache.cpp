#include "engine/database/lookup_cache.h"

namespace zanvo {

LookupCache::LookupCache()
    : words_(std::make_shared<const WordMap>()), missing_(std::make_shared<const KeySet>()) {}

std::shared_ptr<const LookupCache::WordMap> LookupCache::words() const {
  std::lock_guard lock(snapshotMu_);
  return words_;
}

std::shared_ptr<const LookupCache::KeySet> LookupCache::missing() const {
  std::lock_guard lock(snapshotMu_);
  return missing_;
}

std::optional<CodeTableList> LookupCache::find(const std::string& key) const {
  auto snapshot = words();
  auto it = snapshot->find(key);
  if (it == snapshot->end()) return std::nullopt;
  CodeTableList copies;
  copies.reserve(it->second.size());
  for (const auto& record : it->second) copies.push_back(record->copy());
  return copies;
}

bool LookupCache::isMissing(const std::string& key) const { return missing()->contains(key); }

void LookupCache::put(const std::string& key, const CodeTableList& list) {
  Words stored;
  stored.reserve(list.size());
  for (const auto& record : list) {
    if (record) stored.push_back(record->copy());
  }
  std::lock_guard writer(writerMu_);
  auto current = words();
  auto next = std::make_shared<WordMap>(*current);
  (*next)[key] = std::move(stored);
  std::lock_guard lock(snapshotMu_);
  words_ = std::move(next);
}

void LookupCache::putMissing(const std::string& key) {
  std::lock_guard writer(writerMu_);
  auto current = missing();
  auto next = std::make_shared<KeySet>();
  next->reserve(current->size() + 1);
  next->insert(current->begin(), current->end());
  next->insert(key);
  std::lock_guard lock(snapshotMu_);
  missing_ = std::move(next);
}

void LookupCache::clear() {
  auto emptyWords = std::make_shared<const WordMap>();
  auto emptyKeys = std::make_shared<const KeySet>();
  std::lock_guard writer(writerMu_);
  std::lock_guard lock(snapshotMu_);
  words_ = std::move(emptyWords);
  missing_ = std::move(emptyKeys);
}

}  // namespace zanvo
