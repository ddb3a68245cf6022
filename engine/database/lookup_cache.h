// LookupCache: the two caches of the pinyin word lookup. `words` maps a key
// to the candidates found for it, `missing` holds the keys that have none.
//
// Both live in place behind a reader-writer lock: readers share it, a
// writer (holding the writer mutex too) inserts its entry under it alone.
// An insert costs one entry, not a copy of the whole cache, so a long
// composition neither slows nor leaves old copies behind. Stored records
// are private, immutable copies and never handed out: find() answers fresh
// copies, made outside the lock, which callers may mark and change.
// words() and missing() answer snapshots (copies) that never change once
// taken; they are for tests and diagnostics, not the key path.
//
// Nothing trims the caches; clear() empties both.
//
// Thread-safety: every member may be called from any thread at once. The
// writer mutex is not reentrant.
#ifndef ZANVO_ENGINE_DATABASE_LOOKUP_CACHE_H_
#define ZANVO_ENGINE_DATABASE_LOOKUP_CACHE_H_

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/constant/code_table.h"
#include "engine/utils/task_facility.h"

namespace zanvo {

class LookupCache {
 public:
  using Words = std::vector<std::shared_ptr<const CodeTable>>;
  using WordMap = std::unordered_map<std::string, Words>;
  using KeySet = std::unordered_set<std::string>;

  LookupCache();

  std::shared_ptr<const WordMap> words() const;
  std::shared_ptr<const KeySet> missing() const;

  // Copies of the records cached for `key`, or none.
  std::optional<CodeTableList> find(const std::string& key) const;
  bool isMissing(const std::string& key) const;

  // Stores copies of `list` under `key`, replacing an older list.
  void put(const std::string& key, const CodeTableList& list);
  void putMissing(const std::string& key);
  // Waits for the writer mutex, then empties both caches.
  void clear();

  // The mutex every writer holds; tests hold it to stand for a writer.
  NonReentrantMutex& writerMutex() { return writerMu_; }

 private:
  mutable SharedMutex mu_;  // never held long
  WordMap words_ GUARDED_BY(mu_);
  KeySet missing_ GUARDED_BY(mu_);
  NonReentrantMutex writerMu_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_LOOKUP_CACHE_H_
