/*
 * Guesses a text's language from its scripts, cuts the text into words with ICU, and picks the
 * last word or character as a lookup key. smartHintKey joins the other two: the guessed language
 * becomes the locale of the word cut. Strings are UTF-8 outside and UTF-16 inside, so the code
 * steps by code points where it needs single characters.
 */
#include "ZanvoMac3/indicators/word_tokens.h"

#include <map>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

namespace zanvo::indicators {

std::optional<std::string> bestStringLanguage(const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::map<UScriptCode, int> letters;
  // moveIndex32 steps over a surrogate pair as one character, so a rare Han character outside the
  // basic plane counts once.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (!u_isalpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_SUCCESS(status)) ++letters[script];
  }
  // Kana mark Japanese however many Han characters there are.
  if (letters[USCRIPT_HIRAGANA] + letters[USCRIPT_KATAKANA] > 0) return "ja";
  static const std::map<UScriptCode, const char*> languages = {
      {USCRIPT_HAN, "zh"},      {USCRIPT_HANGUL, "ko"}, {USCRIPT_LATIN, "en"}, {USCRIPT_CYRILLIC, "ru"},
      {USCRIPT_GREEK, "el"},    {USCRIPT_ARABIC, "ar"}, {USCRIPT_HEBREW, "he"}, {USCRIPT_THAI, "th"},
      {USCRIPT_DEVANAGARI, "hi"},
  };
  const char* best = nullptr;
  int most = 0;
  for (const auto& [script, count] : letters) {
    auto it = languages.find(script);
    // A tie keeps the script with the lower ICU code, since the map is walked in that order:
    // "今天ok" has two letters of each, and Han comes before Latin, so the answer is "zh".
    if (it != languages.end() && count > most) {
      best = it->second;
      most = count;
    }
  }
  if (!best) return std::nullopt;
  return std::string(best);
}

std::vector<std::string> wordTokens(const std::string& text, const std::string& locale) {
  std::vector<std::string> tokens;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (u.isEmpty()) return tokens;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::createCanonical(locale.c_str()), status));
  // Without a break iterator the whole text is one token, so the tokens still join to the text.
  if (U_FAILURE(status) || !words) {
    tokens.push_back(text);
    return tokens;
  }
  words->setText(u);
  // Each token runs from one boundary to the next: "hello, world" has boundaries at 0, 5, 6, 7 and
  // 12, which gives four tokens.
  int32_t start = words->first();
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
    std::string token;
    u.tempSubStringBetween(start, end).toUTF8String(token);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::optional<std::string> smartHintKey(const std::string& textBeforeCaret) {
  if (textBeforeCaret.empty()) return std::nullopt;
  const std::vector<std::string> tokens =
      wordTokens(textBeforeCaret, bestStringLanguage(textBeforeCaret).value_or("zh_Hans_CN"));
  if (!tokens.empty()) {
    // Length is taken in code points, so one character stored as a surrogate pair is not mistaken
    // for two.
    const icu::UnicodeString last = icu::UnicodeString::fromUTF8(tokens.back());
    if (last.countChar32() > 1) return tokens.back();
  }
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(textBeforeCaret);
  std::string character;
  icu::UnicodeString(u.char32At(u.moveIndex32(u.length(), -1))).toUTF8String(character);
  return character;
}

}  // namespace zanvo::indicators
