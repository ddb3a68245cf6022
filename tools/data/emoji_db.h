// emoji.db: emoji by the pinyin of their Chinese keywords (CLDR annotations).
//
// Table Emoji has the columns "key" (a keyword's syllables joined by "'",
// as the decoder splits typed pinyin: "kai'xin") and "value" (the emoji joined
// by "|"), one row per key (unique index). An emoji whose spoken name (the
// "tts" annotation) is the keyword comes before emoji that merely carry it;
// otherwise the order is that of the annotation files. A derived name of the
// form "category: name" ("旗: 中国") also counts as the keyword "name". Emoji with a skin-tone
// modifier and non-emoji symbols are left out; at most kEmojiPerKey per key.
#ifndef ZANVO_TOOLS_DATA_EMOJI_DB_H_
#define ZANVO_TOOLS_DATA_EMOJI_DB_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data/engine_vocabulary.h"

namespace zanvo::data {

inline constexpr size_t kEmojiPerKey = 30;

struct EmojiAnnotation {
  std::string emoji;
  std::vector<std::string> keywords;
  bool isName = false;  // the "tts" annotation: one keyword, the spoken name

  bool operator==(const EmojiAnnotation&) const = default;
};

// Reads the <annotation cp="..." [type="tts"]>a | b | c</annotation> elements
// of a CLDR annotations file, decoding XML character references. Fails with
// MalformedSource on an element that does not close or lacks its cp.
std::vector<EmojiAnnotation> parseCldrAnnotations(std::string_view xml);

// True when `text` is an emoji worth offering: a pictograph, flag or keycap
// sequence without a skin-tone modifier.
bool isOfferedEmoji(std::string_view text);

// Spells a keyword of Han characters in pinyin by the words of `vocabulary`:
// the segmentation with the highest probability, each word by its best
// reading. A keyword that is itself a word gets one spelling per reading.
// Returns nothing for a keyword with other characters or an unknown one.
class PinyinSpeller {
 public:
  explicit PinyinSpeller(const EngineVocabulary& vocabulary);
  std::vector<std::string> spell(std::string_view keyword) const;

 private:
  const EngineVocabulary& vocabulary_;
  std::map<std::string, int32_t, std::less<>> ids_;
  size_t maxWordBytes_ = 0;
};

// Builds the key -> emoji table from annotations in file order.
std::map<std::string, std::vector<std::string>> buildEmojiTable(
    const std::vector<EmojiAnnotation>& annotations, const PinyinSpeller& speller);

// Writes the database to `path`; returns the number of keys.
size_t writeEmojiDb(const std::map<std::string, std::vector<std::string>>& table,
                    const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_EMOJI_DB_H_
