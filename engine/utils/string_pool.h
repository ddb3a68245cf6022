// StringPool: the engine's text constants and a splitter that remembers its
// last 16 results. The decoder, the double-pinyin translator and the nine-key
// tables all split pinyin at the apostrophe, often the same input within one
// request, so a hit saves the allocation of the pieces.
//
// Thread-safety: getSplit and clearSplitCache run on any thread at once. Each
// of the 16 slots holds an immutable entry and is replaced as a whole under
// its own lock, held only to compare or swap one pointer (this toolchain's
// std::atomic<std::shared_ptr> races in load). Two concurrent misses may pick
// the same slot and one entry is lost, which costs only a later miss.
// Returned lists are immutable and stay valid while the caller holds them.
#ifndef ZANVO_ENGINE_UTILS_STRING_POOL_H_
#define ZANVO_ENGINE_UTILS_STRING_POOL_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace zanvo {

class StringPool {
 public:
  // The syllable separator; every caller splits pinyin at it.
  static constexpr std::string_view APOSTROPHE = "'";
  static constexpr std::string_view EMPTY = "";
  // Appended to a prefix to give the exclusive upper bound of its range:
  // code-table codes use the short one, pinyin and English prefixes the long.
  static constexpr std::string_view SUFFIX_Z = "zzzzzzzzzz";
  static constexpr std::string_view SUFFIX_Z_LONG = "zzzzzzzzzzzzzzzzzzzz";

  static constexpr size_t kSplitCacheSize = 16;

  using SplitList = std::shared_ptr<const std::vector<std::string>>;

  struct SplitCacheEntry {
    std::string input;
    std::string delimiter;
    std::vector<std::string> result;

    bool operator==(const SplitCacheEntry&) const = default;
    int32_t hashCode() const;
    // "SplitCacheEntry(input=ni'hao, delimiter=', result=[ni, hao])"
    std::string toString() const;
  };

  // The engine's one instance.
  static StringPool& shared();

  StringPool() = default;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // `input` cut at every `delimiter`, left to right, keeping empty pieces
  // ("ni''hao" -> ni, "", hao). The empty input gives an empty list and is not
  // cached; an empty delimiter gives the input as its one piece. A repeated
  // call returns the very list of the first while it is still cached.
  SplitList getSplit(std::string_view input, std::string_view delimiter);

  // Empties every slot; the next miss goes to slot 0.
  void clearSplitCache();

  // The entry of one slot, or null when it is empty. For diagnostics.
  std::shared_ptr<const SplitCacheEntry> splitCacheSlot(size_t slot) const;

 private:
  struct Slot {
    mutable Mutex mu;
    std::shared_ptr<const SplitCacheEntry> entry GUARDED_BY(mu);
  };

  std::array<Slot, kSplitCacheSize> splitCache_;
  // Misses since the start or the last clear; the next entry goes to this
  // value mod 16. Unsigned, so wrapping around is harmless.
  std::atomic<uint32_t> splitCacheIndex_{0};
};

}  // namespace zanvo

template <>
struct std::hash<zanvo::StringPool::SplitCacheEntry> {
  size_t operator()(const zanvo::StringPool::SplitCacheEntry& e) const {
    return static_cast<size_t>(e.hashCode());
  }
};

#endif  // ZANVO_ENGINE_UTILS_STRING_POOL_H_
