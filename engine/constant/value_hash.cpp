/*
 * Joins texts into one bracketed, comma-separated string; an empty list gives "[]", and items are
 * copied unescaped.
 */
#include "engine/constant/value_hash.h"

namespace zanvo {

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  out += "]";
  return out;
}

}  // namespace zanvo
