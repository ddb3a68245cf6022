// Transliterator: Chinese names to plain pinyin letters, through ICU's
// "Han-Latin" transform: every Han character becomes its usual Mandarin
// reading, syllables separated by one space, other characters kept
// ("张三" -> "zhāng sān", "SmithJohn" stays). stripDiacritics then removes
// the tone marks: NFD, drop the nonspacing marks, NFC ("zhāng sān" ->
// "zhang san", "lǜ" -> "lu").
//
// Thread-safety: an instance belongs to one thread at a time (ICU's
// transliterators are not thread-safe); make one per thread.
#ifndef ZANVO_TABLES_TRANSLITERATOR_H_
#define ZANVO_TABLES_TRANSLITERATOR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo::tables {

class Transliterator {
 public:
  Transliterator();
  ~Transliterator();
  Transliterator(const Transliterator&) = delete;
  Transliterator& operator=(const Transliterator&) = delete;

  // False when ICU has no "Han-Latin" transform; every call then fails.
  bool isValid() const;

  // Mandarin to Latin letters with tone marks; none on failure.
  std::optional<std::string> mandarinToLatin(std::string_view text) const;
  // None on failure.
  static std::optional<std::string> stripDiacritics(std::string_view text);

 private:
  struct HanLatin;
  std::unique_ptr<HanLatin> hanLatin_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_TRANSLITERATOR_H_
