// One line of an extended word-list text file, judged before it is stored.
//
// A line is TAB-separated: word TAB pinyin, or word TAB pinyin TAB weight.
// The pinyin is lower-case letters (Unicode's lower case, ü included) with
// "'" between the syllables; its syllable count S counts the non-empty
// pieces between apostrophes. The line is
//   rejected  when it has not 2 or 3 fields, the word or the pinyin is
//             empty, the pinyin holds anything else than lower-case letters
//             and "'", or the word has fewer user-perceived characters
//             (grapheme clusters) than S;
//   skipped   (not a fault) when S is 1 or less, or 11 or more;
//   a word    otherwise. Its pieces split the pinyin at every "'" with the
//             empty pieces kept, so "ni'hao'" has three ("ni", "hao", "")
//             and goes to the table of three syllables.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_EXTENDED_LINE_H_
#define ZANVO_TABLES_EXTENDED_LINE_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zanvo::tables {

struct ExtendedLine {
  enum class Verdict { rejected, skipped, word };

  static constexpr size_t kMinSyllables = 2;
  static constexpr size_t kMaxSyllables = 10;

  Verdict verdict = Verdict::rejected;
  std::string_view word;
  std::string_view pinyin;
  std::optional<std::string_view> weight;  // the third field, when there is one
  size_t syllables = 0;                    // S

  // The pinyin split at every "'", empty pieces kept.
  std::vector<std::string_view> pieces() const;

  // `line` is well-formed UTF-8 without line terminators.
  static ExtendedLine judge(std::string_view line);
};

// The number of user-perceived characters (extended grapheme clusters) of
// well-formed UTF-8 `text`.
size_t graphemeCount(std::string_view text);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_EXTENDED_LINE_H_
