// The long typing text of session_bench and ibus_key_bench --long (made by
// bench/long_text.py: the clause set's line format, TAB-separated id,
// source, clause, syllables, keys), the typist's choice among the candidates
// of a page, and the figures of a block of keys.
#ifndef ZANVO_BENCH_TYPING_TEXT_H_
#define ZANVO_BENCH_TYPING_TEXT_H_

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace zanvo::bench {

struct Clause {
  std::string text;  // UTF-8
  std::string keys;  // the letters typed
  size_t characters = 0;
};

// The clauses from the start of the file until `chars` characters are in.
inline std::vector<Clause> readTypingText(const std::string& path, size_t chars) {
  std::ifstream in(path);
  std::vector<Clause> clauses;
  std::string line;
  size_t total = 0;
  while (total < chars && std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() != 5 || fields[4].empty()) continue;
    Clause clause{fields[2], fields[4], utf8Length(fields[2])};
    total += clause.characters;
    clauses.push_back(std::move(clause));
  }
  return clauses;
}

// The typist's pick on a page: the longest of the first nine candidates
// that begins `rest` (what of the clause is still to come); -1 for none.
inline int typistsChoice(const std::vector<std::string>& page, const std::string& rest) {
  int chosen = -1;
  size_t longest = 0;
  for (size_t i = 0; i < page.size() && i < 9; ++i) {
    if (page[i].size() > longest && rest.rfind(page[i], 0) == 0) {
      longest = page[i].size();
      chosen = static_cast<int>(i);
    }
  }
  return chosen;
}

inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::max(0.0, std::ceil(fraction * values.size()) - 1));
  return values[rank];
}

inline double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

inline double maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A field of /proc/self/status in KiB ("VmRSS"), -1 when absent.
inline long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

inline uintmax_t fileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_TYPING_TEXT_H_
