// Small helpers over lists and sets of the engine's values.
//
// unique: keeps the first occurrence of each distinct element, in order.
// Elements compare with their own equality and hash; candidate records
// (CodeTablePtr) compare as records, by table and panelTable, so repeats
// that differ in code, weight or source are dropped and the first is kept
// as it was.
//
// Thread-safety: the in-place form changes its argument; the caller keeps
// other threads away from that list. The other forms only read.
#ifndef ZANVO_ENGINE_EXTENSION_COLLECTIONS_H_
#define ZANVO_ENGINE_EXTENSION_COLLECTIONS_H_

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/constant/code_table.h"

namespace zanvo {

// How unique() tells elements apart: by value.
template <typename T>
struct UniqueKey {
  static size_t hash(const T& v) { return std::hash<T>{}(v); }
  static bool equal(const T& a, const T& b) { return a == b; }
};

// Candidate records are shared by pointer but are repeats by content.
template <>
struct UniqueKey<CodeTablePtr> {
  static size_t hash(const CodeTablePtr& v) { return v ? std::hash<CodeTable>{}(*v) : 0; }
  static bool equal(const CodeTablePtr& a, const CodeTablePtr& b) {
    return a && b ? *a == *b : a == b;
  }
};

namespace internal {

template <typename T>
std::vector<T> firstOccurrences(std::span<const T> items) {
  struct Hash {
    size_t operator()(const T* v) const { return UniqueKey<T>::hash(*v); }
  };
  struct Equal {
    bool operator()(const T* a, const T* b) const { return UniqueKey<T>::equal(*a, *b); }
  };
  std::unordered_set<const T*, Hash, Equal> seen;
  seen.reserve(items.size());
  std::vector<T> result;
  for (const T& item : items) {
    if (seen.insert(&item).second) result.push_back(item);
  }
  return result;
}

}  // namespace internal

// In place: `list` keeps the first occurrence of each distinct element.
template <typename T>
void unique(std::vector<T>& list) {
  list = internal::firstOccurrences(std::span<const T>(list));
}

// A new list of the first occurrences; `list` is left unchanged. A non-const
// vector picks the in-place form: pass std::as_const(list) for a copy.
template <typename T>
std::vector<T> unique(const std::vector<T>& list) {
  return internal::firstOccurrences(std::span<const T>(list));
}

template <typename T, size_t N>
std::vector<T> unique(const std::array<T, N>& array) {
  return internal::firstOccurrences(std::span<const T>(array));
}

// True when some element of `other` is in `set`; false when `other` is empty.
template <typename Set, typename Other>
bool containsAny(const Set& set, const Other& other) {
  for (const auto& e : other) {
    if (set.contains(e)) return true;
  }
  return false;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_COLLECTIONS_H_
