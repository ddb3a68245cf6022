#include "tools/data/wubi_table.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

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
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.code != b.code ? a.code < b.code : a.frequency > b.frequency;
  });
  std::string out;
  std::set<std::pair<std::string_view, std::string_view>> seen;
  std::string_view code;
  int rank = 0;
  for (const Entry& e : entries) {
    if (!seen.emplace(e.text, e.code).second) continue;
    rank = e.code == code ? rank + 1 : 1;
    code = e.code;
    out.append(e.text).append("\t").append(e.code).append("\t").append(std::to_string(rank)).append("\n");
  }
  return out;
}

}  // namespace zanvo::data
