// Output script conversion of committed text, by the settings s2t (on/off)
// and s2tType (the kind):
//   0  simplified -> traditional, Taiwan standard      OpenCC "s2tw.json"
//   1  simplified -> traditional, Hong Kong standard   OpenCC "s2hk.json"
//   2  traditional -> simplified                       OpenCC "t2s.json"
//   3  simplified -> traditional, OpenCC standard      OpenCC "s2t.json"
//   4  Martian script: each user-perceived character found in the table
//      "jt2hx.plist" is replaced by its value; the rest stays
//   5  simplified -> traditional, Taiwan with phrases  OpenCC "s2twp.json"
// Any other kind leaves the text unchanged.
//
// One OpenCC chain is held and rebuilt only when the kind changes; a chain
// that cannot be made leaves the text unconverted, and the next conversion
// tries again. Results of the OpenCC kinds go into one bounded LRU cache,
// shared by those kinds, which only clearCache() empties (a text converted
// under one kind is answered from the cache under another until then). The
// Martian conversion is a table lookup and is not cached.
//
// "jt2hx.plist" (a resource; tools/data builds it): a dictionary from one
// character to its replacement text. It is read once per process; a missing
// or unreadable table converts nothing (one console line says so).
//
// Thread-safety: an OutputScriptConverter is used by one thread at a time.
// The shared Martian table is immutable once read.
#ifndef ZANVO_ZANVOMAC3_CORE_OUTPUT_SCRIPT_H_
#define ZANVO_ZANVOMAC3_CORE_OUTPUT_SCRIPT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "ZanvoMac3/core/lru_cache.h"

namespace zanvo {

// One conversion chain.
class ScriptConversion {
 public:
  virtual ~ScriptConversion() = default;
  virtual std::string convert(const std::string& text) = 0;
};

// The OpenCC chain of a kind, or null for kind 4, a kind outside 0 to 5, or a
// chain whose dictionaries cannot be loaded.
std::unique_ptr<ScriptConversion> makeOpenccConversion(int32_t kind);

using MartianTable = std::unordered_map<std::string, std::string>;
// The resource "jt2hx.plist", read on first use.
const MartianTable& shippedMartianTable();
// `text` with every user-perceived character that is a key of `table`
// replaced by its value.
std::string toMartianScript(const std::string& text, const MartianTable& table);

class OutputScriptConverter {
 public:
  using ConversionFactory = std::function<std::unique_ptr<ScriptConversion>(int32_t kind)>;
  using MartianSource = std::function<const MartianTable&()>;

  static constexpr size_t kCacheCapacity = 1024;
  static constexpr int32_t kMartianKind = 4;

  explicit OutputScriptConverter(ConversionFactory factory = makeOpenccConversion,
                                 MartianSource martian = shippedMartianTable);

  // The text to commit: unchanged while `s2t` is off.
  std::string convert(const std::string& text, bool s2t, int32_t s2tType);
  void clearCache() { cache_.clear(); }

 private:
  ConversionFactory factory_;
  MartianSource martian_;
  std::unique_ptr<ScriptConversion> converter_;
  int32_t kind_ = -1;
  LruCache<std::string, std::string> cache_{kCacheCapacity};
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_OUTPUT_SCRIPT_H_
