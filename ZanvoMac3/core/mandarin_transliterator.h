// MandarinTransliterator: Chinese text to toneless pinyin, for the buffer
// display: ICU's "Han-Latin", diacritics stripped (ü becomes u), every space
// replaced by "'" (你好 -> ni'hao). Latin letters pass unchanged.
//
// Thread-safety: one thread at a time per object.
#ifndef ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_
#define ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo {

class MandarinTransliterator {
 public:
  MandarinTransliterator();
  ~MandarinTransliterator();

  // None when ICU has no transliterator for it.
  std::optional<std::string> toPinyin(std::string_view text);

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
  bool failed_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_MANDARIN_TRANSLITERATOR_H_
