#include "tools/data/arpa_model.h"

#include <array>
#include <charconv>
#include <unordered_map>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

[[noreturn]] void fail(size_t number, const std::string& why) {
  throw MalformedSource("ARPA line " + std::to_string(number) + ": " + why);
}

// Splits `line` at runs of spaces and TABs into at most `max` fields;
// returns the number of fields, or max + 1 when there are more.
size_t tokenize(std::string_view line, std::array<std::string_view, 6>& out, size_t max) {
  size_t n = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (n == max) return max + 1;
    out[n++] = line.substr(i, j - i);
    i = j;
  }
  return n;
}

float parseFloat(std::string_view s, size_t number) {
  float value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) {
    fail(number, "not a number: \"" + std::string(s) + "\"");
  }
  return value;
}

}  // namespace

ArpaModel parseArpa(std::string_view text, bool unigramsOnly) {
  ArpaModel model;
  std::array<size_t, 4> declared{};  // declared[n]: count of n-grams
  std::unordered_map<std::string_view, int32_t> ids;
  // -1 before the data header, 0 in it, n in the n-gram section n.
  int order = -1;
  bool done = false;

  auto wordId = [&](std::string_view w, size_t number) {
    auto it = ids.find(w);
    if (it == ids.end()) fail(number, "word missing from the unigrams: \"" + std::string(w) + "\"");
    return it->second;
  };
  auto checkCount = [&](int n, size_t number) {
    size_t have = n == 1 ? model.unigrams.size() : n == 2 ? model.bigrams.size() : model.trigrams.size();
    if (have != declared[n]) {
      fail(number, std::to_string(n) + "-grams: header says " + std::to_string(declared[n]) +
                       ", found " + std::to_string(have));
    }
  };

  forEachLine(text, [&](std::string_view line, size_t number) {
    if (done) return;
    if (line.empty()) return;
    if (line.front() == '\\') {
      if (line == "\\data\\") {
        order = 0;
        return;
      }
      if (order < 0) fail(number, "section before the \\data\\ header");
      if (order >= 1) checkCount(order, number);
      if (line == "\\end\\") {
        order = 4;
        done = true;
        return;
      }
      if (line.size() == 9 && line.substr(2) == "-grams:" && line[1] >= '1' && line[1] <= '9') {
        int n = line[1] - '0';
        if (n > 3) fail(number, "orders above 3 are not supported");
        if (n != order + 1) fail(number, "sections out of order");
        if (unigramsOnly && n > 1) {
          done = true;
          return;
        }
        order = n;
        if (n == 1) ids.reserve(declared[1] * 2);
        return;
      }
      fail(number, "unknown section \"" + std::string(line) + "\"");
    }
    if (order == 0) {
      // ngram <n>=<count>
      if (line.substr(0, 6) != "ngram ") fail(number, "expected \"ngram N=count\"");
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) fail(number, "expected \"ngram N=count\"");
      int n = 0;
      size_t count = 0;
      std::string_view ns = line.substr(6, eq - 6), cs = line.substr(eq + 1);
      auto r1 = std::from_chars(ns.data(), ns.data() + ns.size(), n);
      auto r2 = std::from_chars(cs.data(), cs.data() + cs.size(), count);
      if (r1.ec != std::errc() || r2.ec != std::errc() || n < 1) fail(number, "bad ngram count");
      if (n > 3) fail(number, "orders above 3 are not supported");
      declared[n] = count;
      return;
    }
    if (order < 0) fail(number, "text before the \\data\\ header");
    if (order < 1) fail(number, "entry outside a section");
    std::array<std::string_view, 6> f;
    size_t count = tokenize(line, f, 5);
    size_t words = static_cast<size_t>(order);
    if (count != words + 1 && count != words + 2) {
      fail(number, "expected a probability, " + std::to_string(words) + " word(s) and an optional back-off");
    }
    float p = parseFloat(f[0], number);
    float bo = count == words + 2 ? parseFloat(f[words + 1], number) : 0.0f;
    switch (order) {
      case 1: {
        int32_t id = static_cast<int32_t>(model.unigrams.size());
        if (!ids.emplace(f[1], id).second) fail(number, "repeated unigram \"" + std::string(f[1]) + "\"");
        model.unigrams.push_back({std::string(f[1]), p, bo});
        break;
      }
      case 2:
        model.bigrams.push_back({wordId(f[1], number), wordId(f[2], number), p, bo});
        break;
      default:
        model.trigrams.push_back({wordId(f[1], number), wordId(f[2], number), wordId(f[3], number), p});
        break;
    }
  });
  if (order < 0) throw MalformedSource("ARPA: no \\data\\ header");
  if (!done && order >= 1) checkCount(order, 0);
  return model;
}

}  // namespace zanvo::data
