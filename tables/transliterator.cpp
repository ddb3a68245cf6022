#include "tables/transliterator.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace zanvo::tables {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

struct Transliterator::HanLatin {
  std::unique_ptr<icu::Transliterator> transform;
};

Transliterator::Transliterator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> transform(
      icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
  if (U_SUCCESS(status) && transform) hanLatin_ = std::make_unique<HanLatin>(HanLatin{std::move(transform)});
}

Transliterator::~Transliterator() = default;

bool Transliterator::isValid() const { return hanLatin_ != nullptr; }

std::optional<std::string> Transliterator::mandarinToLatin(std::string_view text) const {
  if (!hanLatin_) return std::nullopt;
  icu::UnicodeString s = fromUtf8(text);
  if (s.isBogus()) return std::nullopt;
  hanLatin_->transform->transliterate(s);
  return toUtf8(s);
}

std::optional<std::string> Transliterator::stripDiacritics(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString decomposed = nfd->normalize(fromUtf8(text), status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  const icu::UnicodeString composed = nfc->normalize(kept, status);
  if (U_FAILURE(status)) return std::nullopt;
  return toUtf8(composed);
}

}  // namespace zanvo::tables
