/*
 * Turns SUBTLEX word counts and SCOWL word lists into ranked rows and writes them to a SQLite
 * database. parseWordCounts and readScowl pass on what they read, repeated words included;
 * rankEnglishWords does the filtering, merging and ordering, and writeEnglishDb stores its rows as
 * given. Spellings stay case-sensitive, so "Help" and "help" get a row each, while counts are
 * looked up in lower case. Malformed JSON or a folder without word lists raises an exception
 * instead of giving a partial result.
 */
#include "tools/data/english_db.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "tools/data/source_file.h"
#include "tools/data/sqlite_output.h"

namespace zanvo::data {
namespace {

// A small reader for the one JSON shape the word counts come in.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : s_(text) {}

  void expect(char c) {
    skipSpace();
    if (pos_ >= s_.size() || s_[pos_] != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Unlike expect, leaves a different character in place and returns false, which lets the
  // parser's do-while loops use a comma as their condition.
  bool consume(char c) {
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool atEnd() {
    skipSpace();
    return pos_ == s_.size();
  }
  // Copies unescaped bytes as they are, so UTF-8 text passes through undecoded. Input that ends
  // inside the string, even right after a backslash, leaves the loop and fails at the closing
  // expect.
  std::string string() {
    expect('"');
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          // The length check comes first so that from_chars stays inside the view; comparing its
          // end pointer then demands four hex digits. "0065" gives 0x65, the letter e.
          if (pos_ + 4 > s_.size() ||
              std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, cp, 16).ptr != s_.data() + pos_ + 4) {
            fail("bad \\u escape");
          }
          pos_ += 4;
          // From 0x80 on a code point needs several UTF-8 bytes, but the cast below appends just
          // one.
          if (cp >= 0x80) fail("non-ASCII \\u escape");
          out += static_cast<char>(cp);
          break;
        }
        default: fail("unsupported escape");
      }
    }
    expect('"');
    return out;
  }
  // Stops at the first character that is no digit: 1.5 yields 1 here, and the caller then fails on
  // the point, where it wants a comma or a brace.
  int64_t integer() {
    skipSpace();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), value);
    if (ec != std::errc()) fail("expected an integer");
    pos_ = static_cast<size_t>(end - s_.data());
    return value;
  }
  [[noreturn]] void fail(const std::string& why) {
    throw MalformedSource("word counts: " + why + " at byte " + std::to_string(pos_));
  }

 private:
  void skipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  std::string_view s_;
  size_t pos_ = 0;
};

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// SCOWL lists these contractions among the possessives.
bool isContractionWithS(std::string_view w) {
  static const std::set<std::string_view> kWords = {
      "it's",    "he's",    "she's", "that's", "what's", "let's", "there's",
      "here's",  "who's",   "where's", "how's", "when's", "why's"};
  return kWords.contains(w);
}

bool usableWord(const ScowlWord& s) {
  std::string_view w = s.word;
  // An apostrophe at either end would give rankEnglishWords an empty first or last part to look
  // up.
  if (w.empty() || w.front() == '\'' || w.back() == '\'') return false;
  // "dog's" goes, "it's" stays through the set above, and a word from a contractions list stays
  // whatever its ending.
  if (!s.contraction && w.ends_with("'s") && !isContractionWithS(w)) return false;
  // Bytes of non-ASCII letters fall outside both ranges, so "naïve" is dropped just as "co-op" is.
  return std::all_of(w.begin(), w.end(), [](char c) {
    return c == '\'' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

std::vector<WordCount> parseWordCounts(std::string_view json) {
  JsonScanner in(json);
  std::vector<WordCount> out;
  in.expect('[');
  if (!in.consume(']')) {
    do {
      in.expect('{');
      WordCount wc;
      bool hasWord = false, hasCount = false;
      // The keys may come in either order; a repeated key overwrites the earlier value. The two
      // flags tell a missing key from an empty word or a count of 0.
      do {
        std::string key = in.string();
        in.expect(':');
        if (key == "word") {
          wc.word = in.string();
          hasWord = true;
        } else if (key == "count") {
          wc.count = in.integer();
          hasCount = true;
        } else {
          in.fail("unexpected key \"" + key + "\"");
        }
      } while (in.consume(','));
      in.expect('}');
      if (!hasWord || !hasCount) in.fail("entry without word or count");
      out.push_back(std::move(wc));
    } while (in.consume(','));
    in.expect(']');
  }
  if (!in.atEnd()) in.fail("trailing text");
  return out;
}

std::vector<ScowlWord> readScowl(const std::string& dir, int maxLevel) {
  static const char* kCategories[] = {
      "english-words",        "american-words",        "english-upper",
      "american-upper",       "english-proper-names",  "american-proper-names",
      "english-contractions", "english-abbreviations", "american-abbreviations"};
  std::vector<ScowlWord> out;
  bool any = false;
  for (const char* category : kCategories) {
    for (int level = 0; level <= maxLevel; ++level) {
      std::string path = dir + "/" + category + "." + std::to_string(level);
      // A category without a file at this level is skipped; the call fails only when no
      // combination at all exists.
      if (!std::filesystem::exists(path)) continue;
      any = true;
      std::string text = readSourceFile(path, "Debian package scowl");
      bool contraction = std::string_view(category).ends_with("-contractions");
      forEachLine(text, [&](std::string_view line, size_t) {
        // A word found in several lists is added once for each; rankEnglishWords merges them.
        if (!line.empty()) out.push_back({std::string(line), level, contraction});
      });
    }
  }
  if (!any) throw MissingSource(dir + "/english-words.*", "Debian package scowl");
  return out;
}

std::vector<EnglishRow> rankEnglishWords(const std::vector<ScowlWord>& words,
                                         const std::vector<WordCount>& counts) {
  std::unordered_map<std::string, int64_t> countOf;
  // Adds up entries that differ only in case, as lookups below use the lower-case form.
  for (const WordCount& wc : counts) countOf[lower(wc.word)] += wc.count;

  // Each usable word once, at its lowest level.
  std::unordered_map<std::string, int> levelOf;
  for (const ScowlWord& w : words) {
    if (!usableWord(w)) continue;
    auto [it, added] = levelOf.emplace(w.word, w.level);
    if (!added) it->second = std::min(it->second, w.level);
  }
  // How many words share each last part after an apostrophe.
  std::unordered_map<std::string, int64_t> sharing;
  for (const auto& [word, level] : levelOf) {
    size_t apostrophe = word.rfind('\'');
    // Counts distinct spellings that passed usableWord, so a dropped "dog's" takes no share of the
    // count of "s".
    if (apostrophe != std::string::npos) ++sharing[lower(word.substr(apostrophe + 1))];
  }
  auto countOfPart = [&](const std::string& part) -> int64_t {
    auto it = countOf.find(part);
    return it == countOf.end() ? 0 : it->second;
  };

  struct Candidate {
    std::string word, code;
    int64_t count;
    int level;
    bool lowerForm;
  };
  std::vector<Candidate> list;
  list.reserve(levelOf.size());
  for (const auto& [word, level] : levelOf) {
    std::vector<std::string_view> parts = splitText(word, '\'');
    std::string code;
    for (std::string_view part : parts) code += lower(part);
    int64_t count = countOfPart(lower(parts.front()));
    if (parts.size() > 1) {
      std::string last = lower(parts.back());
      // The divisor is at least 1, because the loop above counted this very word under the same
      // last part. With "ll" at 400 and two words sharing it, "he'll" gets min(1000, 200) = 200.
      // Middle parts play no role.
      count = std::min(count, countOfPart(last) / sharing[last]);
    }
    // The last field is true only for a word in lower case without apostrophes, since the code
    // drops both capitals and apostrophes.
    list.push_back({word, code, count, level, word == code});
  }
  // The words are unique, so the final comparison settles every tie and the ranks don't depend on
  // the hash map's iteration order.
  std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.level != b.level) return a.level < b.level;
    if (a.lowerForm != b.lowerForm) return a.lowerForm;
    return a.word < b.word;
  });
  std::vector<EnglishRow> rows;
  rows.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    rows.push_back({list[i].word, list[i].code, static_cast<int64_t>(i + 1)});
  }
  return rows;
}

void writeEnglishDb(const std::vector<EnglishRow>& rows, const std::string& path) {
  SqliteOutput db(path);
  db.exec("CREATE TABLE \"CodeTable\" (\"Table\" TEXT NOT NULL, \"Code\" TEXT NOT NULL, "
          "\"Weight\" INTEGER NOT NULL)");
  db.exec("CREATE TABLE \"Transition\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL)");
  {
    // The block destroys the prepared statement before the index is created and the database
    // finished.
    auto insert = db.prepare("INSERT INTO \"CodeTable\" VALUES (?, ?, ?)");
    for (const EnglishRow& r : rows) insert.bind(1, r.table).bind(2, r.code).bind(3, r.weight).run();
  }
  // Created after the rows are in, so the index is built once instead of being updated on every
  // insert.
  db.exec("CREATE INDEX \"CodeTable_index\" ON \"CodeTable\" (\"Code\", \"Weight\")");
  db.exec("CREATE UNIQUE INDEX \"Transition_index\" ON \"Transition\" (\"key\")");
  db.finish();
}

}  // namespace zanvo::data
