// ZEUtils: the WHERE conditions of the dictionary queries over numbered
// syllable columns (position k of a word is column pk, from p1). The caller
// appends the condition after "WHERE ".
//
// Pure functions; any thread.
#ifndef ZANVO_ENGINE_UTILS_ZE_UTILS_H_
#define ZANVO_ENGINE_UTILS_ZE_UTILS_H_

#include <string>

#include "engine/pyData/py_string.h"

namespace zanvo {

class ZEUtils {
 public:
  ZEUtils() = delete;

  // For columns holding syllable codes. A position holding one bare initial
  // becomes its inclusive code range, any other position an in-list:
  //   [[ni, li], [h]] -> " p1 in ('1823','2079') and p2 >= '2816' and p2 <= '3071' "
  // Codes stand quoted; SQLite compares them with INTEGER columns as numbers.
  // Callers pass at least one position; none gives " ".
  static std::string getSql4DagDBFrom(const PyCodeList& pyList);

  // For columns holding spellings. Only a bare initial alone at the last
  // position becomes a prefix range; everything else is an in-list:
  //   [[ni], [h]] -> " p1 in ('ni') and p2 >= 'h' and p2 < 'hzzzzzzzz'"
  // An apostrophe inside a spelling is doubled. An empty list gives " ".
  static std::string getSqlStringFrom(const PyStringList& fuzzyList);
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_ZE_UTILS_H_
