// Hashes of the engine's value records. Records hash with the 31-multiplier
// scheme in wrapping 32-bit arithmetic so that equal values hash alike; no
// hash value is ever stored, so the text hash itself is free to change.
#ifndef ZANVO_ENGINE_CONSTANT_VALUE_HASH_H_
#define ZANVO_ENGINE_CONSTANT_VALUE_HASH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// Hash of a text, over its bytes.
inline int32_t hashText(std::string_view text) {
  uint32_t h = 0;
  for (unsigned char c : text) h = h * 31u + c;
  return static_cast<int32_t>(h);
}

// Hash of an optional text; absent hashes to 0.
inline int32_t hashText(const std::optional<std::string>& text) {
  return text ? hashText(std::string_view(*text)) : 0;
}

// Ordered list hash: 1, then 31 * h + element hash for each element.
template <typename T, typename ElementHash>
int32_t hashList(const std::vector<T>& list, ElementHash element_hash) {
  uint32_t h = 1;
  for (const T& e : list) h = h * 31u + static_cast<uint32_t>(element_hash(e));
  return static_cast<int32_t>(h);
}

inline int32_t hashTextList(const std::vector<std::string>& list) {
  return hashList(list, [](const std::string& s) { return hashText(std::string_view(s)); });
}

// Joins the texts as "[a, b, c]", the form every record prints its lists in.
std::string listText(const std::vector<std::string>& items);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CONSTANT_VALUE_HASH_H_
