/*
 * Parses the word list into one entry per non-empty line, in file order. Repeated words and
 * readings are kept as separate entries, and the first malformed line ends the whole parse with an
 * exception.
 */
#include "tools/data/lexicon.h"

#include <charconv>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

[[noreturn]] void fail(size_t number, std::string_view line, const std::string& why) {
  throw MalformedSource("dict line " + std::to_string(number) + ": " + why + ": \"" +
                        std::string(line) + "\"");
}

// "lve" and "nve" are the source's spellings of lüe and nüe.
std::string normalizeSyllable(std::string_view s) {
  // Applies to any longer syllable ending in "ve": "lve" becomes "l" + "ue". "nv" doesn't end that
  // way and keeps its v.
  if (s.size() > 2 && s.substr(s.size() - 2) == "ve") {
    return std::string(s.substr(0, s.size() - 2)) + "ue";
  }
  return std::string(s);
}

}  // namespace

std::vector<LexiconEntry> parseLexicon(std::string_view text) {
  std::vector<LexiconEntry> entries;
  forEachLine(text, [&](std::string_view line, size_t number) {
    if (line.empty()) return;
    // A single tab anywhere makes tab the separator for the whole line.
    std::vector<std::string_view> fields =
        splitText(line, line.find('\t') != std::string_view::npos ? '\t' : ' ');
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty()) {
      fail(number, line, "expected word, pinyin and an optional probability");
    }
    LexiconEntry entry;
    entry.word = std::string(fields[0]);
    for (std::string_view syllable : splitText(fields[1], '\'')) {
      if (syllable.empty()) fail(number, line, "empty syllable");
      for (char c : syllable) {
        if (c < 'a' || c > 'z') fail(number, line, "syllable with a character other than a-z");
      }
      entry.syllables.push_back(normalizeSyllable(syllable));
    }
    if (fields.size() == 3) {
      std::string_view p = fields[2];
      auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), entry.readingLogProb);
      // The number must fill the whole field, and a log10 above 0 would mean a probability above
      // 1; 0 itself, a probability of 1, is accepted.
      if (ec != std::errc() || end != p.data() + p.size() || entry.readingLogProb > 0) {
        fail(number, line, "reading probability is not a log10 value");
      }
    }
    entries.push_back(std::move(entry));
  });
  return entries;
}

}  // namespace zanvo::data
