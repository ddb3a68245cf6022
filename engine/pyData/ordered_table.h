// OrderedMap and OrderedSet: read-only hash tables that iterate in the order
// their entries were given. The syllable tables use them because their order
// is data (later tables are derived in it), while lookups must be one probe.
//
// Thread-safety: immutable after construction; any number of threads may read.
#ifndef ZANVO_ENGINE_PYDATA_ORDERED_TABLE_H_
#define ZANVO_ENGINE_PYDATA_ORDERED_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zanvo {
namespace ordered_table_internal {

// Maps each key to its position. Keys must be distinct: a repeated key is a
// fault in the constant data.
template <typename K, typename Items, typename KeyOf>
std::unordered_map<K, uint32_t> positions(const Items& items, KeyOf keyOf) {
  std::unordered_map<K, uint32_t> index;
  index.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!index.emplace(keyOf(items[i]), static_cast<uint32_t>(i)).second) {
      throw std::logic_error("ordered table: repeated key");
    }
  }
  return index;
}

}  // namespace ordered_table_internal

template <typename K, typename V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  explicit OrderedMap(std::vector<value_type> entries)
      : entries_(std::move(entries)),
        index_(ordered_table_internal::positions<K>(entries_,
                                                    [](const value_type& e) { return e.first; })) {}

  // The value stored for `key`, or nullptr.
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  size_t size() const { return entries_.size(); }
  const value_type& operator[](size_t position) const { return entries_[position]; }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<K, uint32_t> index_;
};

template <typename K>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<K>::const_iterator;

  explicit OrderedSet(std::vector<K> keys)
      : keys_(std::move(keys)),
        index_(ordered_table_internal::positions<K>(keys_, [](const K& k) { return k; })) {}

  bool contains(const K& key) const { return index_.count(key) != 0; }
  size_t size() const { return keys_.size(); }
  const K& operator[](size_t position) const { return keys_[position]; }
  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }

 private:
  std::vector<K> keys_;
  std::unordered_map<K, uint32_t> index_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_PYDATA_ORDERED_TABLE_H_
