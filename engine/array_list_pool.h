// ArrayListPool: reusable lists for the decoder's beams. A search takes one
// list per lattice position and hands them back when they are done with, so
// after the first searches no beam list is allocated. `List` is any type with
// reserve(n) and clear() that keeps its storage when cleared.
//
// Thread-safety: none; each decoder owns its pool.
#ifndef ZANVO_ENGINE_ARRAY_LIST_POOL_H_
#define ZANVO_ENGINE_ARRAY_LIST_POOL_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zanvo {

template <class List>
class ArrayListPool {
 public:
  // Keeps at most `maxPooled` lists; a new list reserves `listCapacity`.
  ArrayListPool(int32_t maxPooled, int32_t listCapacity) : maxPooled_(maxPooled), listCapacity_(listCapacity) {}

  // The list released last, or a new empty one.
  List acquire() {
    if (freeLists_.empty()) {
      List list;
      list.reserve(static_cast<size_t>(listCapacity_));
      return list;
    }
    List list = std::move(freeLists_.back());
    freeLists_.pop_back();
    return list;
  }

  // Empties each list and keeps it, in order, until maxPooled are kept; the
  // rest are dropped. `lists` is left empty.
  void releaseAll(std::vector<List>& lists) {
    for (List& list : lists) {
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
  std::vector<List> freeLists_;
  int32_t maxPooled_;
  int32_t listCapacity_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_ARRAY_LIST_POOL_H_
