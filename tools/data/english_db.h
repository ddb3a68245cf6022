// english.db: English words for mixed input, and the (empty) table of words
// that follow an English word.
//
// Table CodeTable has the columns "Table" (the word as written), "Code" (its
// letters in lower case, apostrophes left out, so "dont" finds "don't") and
// "Weight" (the word's rank, 1 for the most frequent; a lower weight comes
// first), with an index on ("Code", "Weight"). The words are those of SCOWL
// up to a size level; they are ranked by their SUBTLEX-US count, words
// without a count after them by SCOWL level and then alphabetically.
// SUBTLEX splits "he'll" into "he" and "ll", so a word with an apostrophe
// counts the smaller of: its first part's count, and its last part's count
// shared evenly among the words that end in that part ("'ll" in "I'll",
// "you'll", ...). Possessives ("dog's", but not the contraction "it's") and
// words with characters other than letters and apostrophes are left out.
//
// Table Transition ("key", "value") holds, for a lower-case word, the words
// that follow it joined by "|"; no open source of English word pairs is used
// yet, so it ships empty.
#ifndef ZANVO_TOOLS_DATA_ENGLISH_DB_H_
#define ZANVO_TOOLS_DATA_ENGLISH_DB_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

inline constexpr int kMaxScowlLevel = 70;

struct WordCount {
  std::string word;
  int64_t count = 0;
  bool operator==(const WordCount&) const = default;
};

struct ScowlWord {
  std::string word;
  int level = 0;
  bool contraction = false;  // from a contractions list
  bool operator==(const ScowlWord&) const = default;
};

struct EnglishRow {
  std::string table;
  std::string code;
  int64_t weight = 0;
  bool operator==(const EnglishRow&) const = default;
};

// Reads SUBTLEX's JSON list: [{"word": "you", "count": 2134713}, ...].
// Fails with MalformedSource on anything else.
std::vector<WordCount> parseWordCounts(std::string_view json);

// Reads the SCOWL lists of `dir` (files named category.level) of the
// categories that make an American English dictionary, up to `maxLevel`.
// Fails with MissingSource when the folder holds none of them.
std::vector<ScowlWord> readScowl(const std::string& dir, int maxLevel = kMaxScowlLevel);

std::vector<EnglishRow> rankEnglishWords(const std::vector<ScowlWord>& words,
                                         const std::vector<WordCount>& counts);

// Writes the database to `path`.
void writeEnglishDb(const std::vector<EnglishRow>& rows, const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ENGLISH_DB_H_
