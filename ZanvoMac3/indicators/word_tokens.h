// Word tokens of the text before the caret, for the touch bar's smart hints:
// the text cut at every word boundary by ICU's word BreakIterator (so each
// run of spaces or punctuation is a token too, as the platform's tokenizer
// gives them), in the language the text is most likely written in.
//
// Thread-safety: every function may be called from any thread.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_WORD_TOKENS_H_
#define ZANVO_ZANVOMAC3_INDICATORS_WORD_TOKENS_H_

#include <optional>
#include <string>
#include <vector>

namespace zanvo::indicators {

// The language of the script most of the text's letters are in ("ja" once
// there is kana, "ko" for Hangul, "zh" for Han, "en" for Latin, ...); none
// for a text without letters.
std::optional<std::string> bestStringLanguage(const std::string& text);

// The tokens of `text`, in order; joined they give the text back.
std::vector<std::string> wordTokens(const std::string& text, const std::string& locale);

// The key the smart hints are looked up by: the last token when it is longer
// than one character, else the text's last character; none for an empty
// text. The locale is bestStringLanguage, or "zh_Hans_CN".
std::optional<std::string> smartHintKey(const std::string& textBeforeCaret);

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_WORD_TOKENS_H_
