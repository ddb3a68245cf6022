/*
 * Looks the text up in a small cache first and runs ICU only on a miss, building the
 * transliterator at the first one. A failed build is remembered, and later calls return none at
 * once.
 */
#include "ZanvoMac3/core/mandarin_transliterator.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>

namespace zanvo {

struct MandarinTransliterator::Icu {
  std::unique_ptr<icu::Transliterator> transliterator;
};

MandarinTransliterator::MandarinTransliterator() = default;
MandarinTransliterator::~MandarinTransliterator() = default;

std::optional<std::string> MandarinTransliterator::toPinyin(std::string_view text) {
  if (failed_) return std::nullopt;
  const std::string key(text);
  if (const std::string* known = remembered_.find(key)) return *known;
  if (!icu_) {
    UErrorCode status = U_ZERO_ERROR;
    // NFD splits ǎ into a and its mark, the mark is removed, and NFC recomposes what is left.
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made) {
      std::fprintf(stderr, "no Han-Latin transliteration in ICU: %s\n", u_errorName(status));
      failed_ = true;
      return std::nullopt;
    }
    icu_ = std::make_unique<Icu>(Icu{std::move(made)});
  }
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu_->transliterator->transliterate(units);
  std::string pinyin;
  units.toUTF8String(pinyin);
  for (char& c : pinyin) {
    if (c == ' ') c = '\'';
  }
  // Stored after the apostrophes are in, so a hit needs no further work.
  remembered_.put(key, pinyin);
  return pinyin;
}

}  // namespace zanvo
