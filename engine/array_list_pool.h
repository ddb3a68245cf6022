// ArrayListPool: reusable lists for the decoder's beams. A search takes one
// list per lattice position and hands them all back at its end, so after the
// first searches no beam list is allocated.
//
// Thread-safety: none; each decoder owns its pool.
#ifndef ZANVO_ENGINE_ARRAY_LIST_POOL_H_
#define ZANVO_ENGINE_ARRAY_LIST_POOL_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zanvo {

template <class T>
class ArrayListPool {
 public:
  // Keeps at most `maxPooled` lists; a new list reserves `listCapacity`.
  ArrayListPool(int32_t maxPooled, int32_t listCapacity) : maxPooled_(maxPooled), listCapacity_(listCapacity) {}

  // The list released last, or a new empty one.
  std::vector<T> acquire() {
    if (freeLists_.empty()) {
      std::vector<T> list;
      list.reserve(static_cast<size_t>(listCapacity_));
      return list;
    }
    std::vector<T> list = std::move(freeLists_.back());
    freeLists_.pop_back();
    return list;
  }

  // Empties each list and keeps it, in order, until maxPooled are kept; the
  // rest are dropped. `lists` is left empty.
  void releaseAll(std::vector<std::vector<T>>& lists) {
    for (std::vector<T>& list : lists) {
      if (freeLists_.size() >= static_cast<size_t>(maxPooled_)) break;
      list.clear();
      freeLists_.push_back(std::move(list));
    }
    lists.clear();
  }

  int32_t maxPooled() const { return maxPooled_; }
  int32_t listCapacity() const { return listCapacity_; }
  size_t pooled() const { return freeLists_.size(); }

 private:
  std::vector<std::vector<T>> freeLists_;
  int32_t maxPooled_;
  int32_t listCapacity_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_ARRAY_LIST_POOL_H_
