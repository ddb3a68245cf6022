/*
 * Reads three text formats into lists of CodeTableEntry and writes such a list in the shipped
 * format. The readers go through their input line by line, keep source order and repeated entries,
 * and throw MalformedSource instead of returning a partial list. They must not reorder anything,
 * because codeTableText derives the ranks from that order and drops the repeats itself.
 */
#include "tools/data/code_table_text.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

[[noreturn]] void failAt(size_t line, const std::string& why) {
  throw MalformedSource("line " + std::to_string(line) + ": " + why);
}

// Runs after a whole source has been read, so a bad line is reported before a shortage. It counts
// the entries kept, not the lines.
void requireEntries(const std::vector<CodeTableEntry>& entries, size_t minEntries) {
  if (entries.size() < minEntries) {
    throw MalformedSource("only " + std::to_string(entries.size()) + " entries, expected at least " +
                          std::to_string(minEntries) + " (truncated?)");
  }
}

// The test for empty is needed because all_of is true for an empty range.
bool isLowerCode(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// `text` without the white space at either end.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string codeTableText(std::vector<CodeTableEntry> entries) {
  // The sort must be stable: the source order within a code decides the rank.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CodeTableEntry& a, const CodeTableEntry& b) { return a.code < b.code; });
  std::string out;
  // The views point into the strings of `entries`, so they may be taken only after the sort, and
  // `entries` must not change while they are in use.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  std::string_view code;
  int rank = 0;
  for (const CodeTableEntry& e : entries) {
    // Repeats are skipped before the rank is raised, so they leave no gap: 乙, 丙, 乙, 丁 under one
    // code get 1, 2, none, 3.
    if (!seen.emplace(e.text, e.code).second) continue;
    rank = e.code == code ? rank + 1 : 1;
    code = e.code;
    out.append(e.text).append("\t").append(e.code).append("\t").append(std::to_string(rank)).append("\n");
  }
  return out;
}

std::vector<CodeTableEntry> readLibimeTable(std::string_view dump, size_t minEntries) {
  std::vector<CodeTableEntry> entries;
  std::string keyCode;
  std::string markers;  // first characters of lines that are no codes
  enum class Part { Header, Rule, Data } part = Part::Header;
  forEachLine(dump, [&](std::string_view line, size_t number) {
    if (part != Part::Data) {
      if (line == "[Rule]") {
        part = Part::Rule;
      } else if (line == "[Data]") {
        // Entries are checked against KeyCode as they are read, so it has to be known before the
        // first of them.
        if (keyCode.empty()) failAt(number, "[Data] before KeyCode=");
        part = Part::Data;
      } else if (part == Part::Header && !line.empty()) {
        // Splits at the first '=', so a value may itself contain one.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) failAt(number, "header line without '=': not a libime table dump");
        const std::string_view name = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (name == "KeyCode") keyCode = value;
        // With Pinyin=@ and Prompt=&, markers becomes "@&". An empty value sets no marker and has
        // no first character to take.
        if ((name == "Pinyin" || name == "Prompt" || name == "ConstructPhrase") && !value.empty()) {
          markers += value.front();
        }
      }
      return;
    }
    if (line.empty()) return;
    // The first space ends the code, so the text may contain more. A space at the start means no
    // code, one at the very end no text; past this check both are non-empty.
    const size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 == line.size()) {
      failAt(number, "not a code and a text");
    }
    const std::string_view code = line.substr(0, space);
    // Must come before the KeyCode check: a marker need not be a code character, and "@zhong"
    // would otherwise fail as a bad code.
    if (markers.find(code.front()) != std::string::npos) return;
    if (code.find_first_not_of(keyCode) != std::string_view::npos) failAt(number, "code outside KeyCode");
    entries.push_back({std::string(line.substr(space + 1)), std::string(code)});
  });
  if (part != Part::Data) throw MalformedSource("no [Data] section: not a libime table dump");
  requireEntries(entries, minEntries);
  return entries;
}

std::vector<CodeTableEntry> readCinTable(std::string_view cin, size_t minEntries) {
  std::vector<CodeTableEntry> entries;
  enum class Part { Before, Chars, After } part = Part::Before;
  forEachLine(cin, [&](std::string_view line, size_t number) {
    const std::string_view content = trimmed(line);
    // Whatever follows %chardef end is ignored, even another chardef section.
    if (part == Part::After) return;
    if (content == "%chardef begin") {
      if (part != Part::Before) failAt(number, "a second %chardef begin");
      part = Part::Chars;
      return;
    }
    if (content == "%chardef end") {
      if (part != Part::Chars) failAt(number, "%chardef end without begin");
      part = Part::After;
      return;
    }
    // Before the begin line this also skips settings and other sections, such as the key names,
    // whose lines look just like entries.
    if (part != Part::Chars || content.empty() || content.front() == '#') return;
    const size_t gap = content.find_first_of(" \t");
    // The content is already trimmed, so when there is a gap, some text follows it.
    if (gap == std::string_view::npos) failAt(number, "not a code and a text");
    const std::string_view code = content.substr(0, gap);
    const std::string_view text = trimmed(content.substr(gap));
    if (!isLowerCode(code)) failAt(number, "code with characters other than a-z");
    entries.push_back({std::string(text), std::string(code)});
  });
  // These two checks tell a file of another kind from one that breaks off, even when minEntries is
  // 0.
  if (part == Part::Before) throw MalformedSource("no %chardef begin: not a .cin table");
  if (part == Part::Chars) throw MalformedSource("no %chardef end (truncated?)");
  requireEntries(entries, minEntries);
  return entries;
}

std::vector<CodeTableEntry> readCodeTableText(std::string_view text, size_t minEntries) {
  std::vector<CodeTableEntry> entries;
  forEachLine(text, [&](std::string_view line, size_t number) {
    const std::vector<std::string_view> f = splitText(line, '\t');
    if (f.size() < 2 || f.size() > 3 || f[0].empty() || f[1].empty()) {
      failAt(number, "not text TAB code [TAB weight]");
    }
    // A third field is accepted but dropped; the order of the lines carries the ranking.
    entries.push_back({std::string(f[0]), std::string(f[1])});
  });
  requireEntries(entries, minEntries);
  return entries;
}

}  // namespace zanvo::data
