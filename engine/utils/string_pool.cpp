/*
 * Splits text and remembers results in a ring of slots, each guarded by its own lock. A lookup
 * scans the slots one at a time; a miss splits without holding a lock, then swaps its entry into
 * the slot chosen by a shared counter. Callers get pointers that share ownership of the entry, so
 * replacing or clearing a slot does not affect them.
 */
#include "engine/utils/string_pool.h"

#include "engine/constant/value_hash.h"

namespace zanvo {

int32_t StringPool::SplitCacheEntry::hashCode() const {
  // Unsigned arithmetic lets the mixing wrap; signed overflow would be undefined.
  uint32_t h = static_cast<uint32_t>(hashText(std::string_view(input)));
  h = h * 31u + static_cast<uint32_t>(hashText(std::string_view(delimiter)));
  h = h * 31u + static_cast<uint32_t>(hashTextList(result));
  return static_cast<int32_t>(h);
}

std::string StringPool::SplitCacheEntry::toString() const {
  return "SplitCacheEntry(input=" + input + ", delimiter=" + delimiter +
         ", result=" + listText(result) + ")";
}

StringPool& StringPool::shared() {
  static StringPool instance;
  return instance;
}

StringPool::SplitList StringPool::getSplit(std::string_view input, std::string_view delimiter) {
  if (input.empty()) {
    static const SplitList kEmpty = std::make_shared<const std::vector<std::string>>();
    return kEmpty;
  }
  for (const Slot& slot : splitCache_) {
    MutexLock lock(slot.mu);
    const auto& entry = slot.entry;
    if (entry && entry->input == input && entry->delimiter == delimiter) {
      // Points at the list but owns the whole entry, so a hit copies nothing.
      return SplitList(entry, &entry->result);
    }
  }

  std::vector<std::string> pieces;
  // An empty delimiter would match at `start` forever without advancing.
  if (delimiter.empty()) {
    pieces.emplace_back(input);
  } else {
    size_t start = 0;
    // For "ni''hao" the matches at 2 and 3 give "ni" and "", and the rest gives "hao".
    for (size_t at; (at = input.find(delimiter, start)) != std::string_view::npos;
         start = at + delimiter.size()) {
      pieces.emplace_back(input.substr(start, at - start));
    }
    pieces.emplace_back(input.substr(start));
  }
  auto entry = std::make_shared<const SplitCacheEntry>(
      SplitCacheEntry{std::string(input), std::string(delimiter), std::move(pieces)});
  const uint32_t index = splitCacheIndex_.fetch_add(1, std::memory_order_relaxed);
  // Must come before the swap, after which `entry` holds the replaced one.
  SplitList result(entry, &entry->result);
  Slot& slot = splitCache_[index % kSplitCacheSize];
  {
    MutexLock lock(slot.mu);
    slot.entry.swap(entry);
  }
  return result;  // the replaced entry, if any, is released outside the lock
}

void StringPool::clearSplitCache() {
  for (Slot& slot : splitCache_) {
    // Declared before the lock, so it is destroyed after the unlock.
    std::shared_ptr<const SplitCacheEntry> old;
    MutexLock lock(slot.mu);
    slot.entry.swap(old);
  }
  splitCacheIndex_.store(0, std::memory_order_relaxed);
}

std::shared_ptr<const StringPool::SplitCacheEntry> StringPool::splitCacheSlot(size_t slot) const {
  if (slot >= kSplitCacheSize) return nullptr;
  MutexLock lock(splitCache_[slot].mu);
  return splitCache_[slot].entry;
}

}  // namespace zanvo
