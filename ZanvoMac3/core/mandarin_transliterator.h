// MandarinTransliterator: Chinese text to toneless pinyin, for the buffer
// display: ICU's "Han-Latin", diacritics stripped (ü becomes u), every space
// replaced by "'" (你好 -> ni'hao). Latin letters pass unchanged.
//
// ICU's transliteration takes about 10 µs a character; the latest answers are
// kept, since a buffer that grows or shrinks often keeps its first candidate.
//
// Thread-safety: one thread at a time per object.
#ifndef ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_
#define ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZanvoMac3/core/lru_cache.h"

namespace zanvo {

class MandarinTransliterator {
 public:
  MandarinTransliterator();
  ~MandarinTransliterator();

  // None when ICU has no transliterator for it.
  std::optional<std::string> toPinyin(std::string_view text);

 private:
  static constexpr size_t kRemembered = 64;

  struct Icu;
  std::unique_ptr<Icu> icu_;
  LruCache<std::string, std::string> remembered_{kRemembered};
  bool failed_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_
