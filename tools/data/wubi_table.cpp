#include "tools/data/wubi_table.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "tools/data/code_table_text.h"
#include "tools/data/source_file.h"

namespace zanvo::data {

std::string convertRimeTable(std::string_view yaml) {
  struct Entry {
    std::string_view text, code;
    double frequency;
  };
  std::vector<Entry> entries;
  bool inBody = yaml.find("\n...") == std::string_view::npos;  // a bare table has no header
  forEachLine(yaml, [&](std::string_view line, size_t number) {
    if (!inBody) {
      inBody = line == "...";
      return;
    }
    if (line.empty() || line.front() == '#') return;
    std::vector<std::string_view> f = splitText(line, '\t');
    auto fail = [&](const std::string& why) {
      throw MalformedSource("Rime table line " + std::to_string(number) + ": " + why);
    };
    if (f.size() < 2 || f[1].empty() || f[0].empty()) return;  // code derived by Rime
    if (!std::all_of(f[1].begin(), f[1].end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      fail("code with characters other than a-z");
    }
    double frequency = 0;
    if (f.size() >= 3 && !f[2].empty()) {
      auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), frequency);
      if (ec != std::errc() || end != f[2].data() + f[2].size()) fail("weight is not a number");
    }
    entries.push_back({f[0], f[1], frequency});
  });
  // Most frequent first; codeTableText keeps that order within each code.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.frequency > b.frequency; });
  std::vector<CodeTableEntry> table;
  table.reserve(entries.size());
  for (const Entry& e : entries) table.push_back({std::string(e.text), std::string(e.code)});
  return codeTableText(std::move(table));
}

}  // namespace zanvo::data
