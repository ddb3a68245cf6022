#include "tools/data/word_segmenter.h"

#include <algorithm>
#include <limits>

namespace zanvo::data {
namespace {

// The code point of the UTF-8 sequence at text[i] and its length; a broken
// sequence reads as one byte of code point 0.
std::pair<char32_t, size_t> decode(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return {0, 1};
  char32_t c = n == 1 ? b : b & (0x7f >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(text[i + k]);
    if ((t >> 6) != 2) return {0, 1};
    c = (c << 6) | (t & 0x3f);
  }
  return {c, n};
}

bool isHan(char32_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

}  // namespace

WordSegmenter::WordSegmenter(std::unordered_map<std::string, double> words, double unknownLogProb)
    : words_(std::move(words)), unknownLogProb_(unknownLogProb) {}

void WordSegmenter::segment(std::string_view text,
                            const std::function<void(const std::vector<std::string_view>&)>& sentence) const {
  std::vector<size_t> starts;  // byte offset of each character of the run, and its end
  std::vector<double> best;
  std::vector<size_t> back;
  std::vector<std::string_view> words;
  std::string key;
  auto flush = [&] {
    if (starts.size() < 2) {
      starts.clear();
      return;
    }
    const size_t n = starts.size() - 1;
    best.assign(n + 1, -std::numeric_limits<double>::infinity());
    back.assign(n + 1, 0);
    best[0] = 0;
    for (size_t j = 1; j <= n; ++j) {
      for (size_t i = j > kMaxWordChars ? j - kMaxWordChars : 0; i < j; ++i) {
        const std::string_view w = text.substr(starts[i], starts[j] - starts[i]);
        key.assign(w);
        auto it = words_.find(key);
        double p;
        if (it != words_.end()) {
          p = it->second;
        } else if (j - i == 1) {
          p = unknownLogProb_;
        } else {
          continue;
        }
        if (best[i] + p > best[j]) {
          best[j] = best[i] + p;
          back[j] = i;
        }
      }
    }
    words.clear();
    for (size_t j = n; j > 0; j = back[j]) words.push_back(text.substr(starts[back[j]], starts[j] - starts[back[j]]));
    std::reverse(words.begin(), words.end());
    sentence(words);
    starts.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    auto [c, n] = decode(text, i);
    if (isHan(c)) {
      if (starts.empty()) starts.push_back(i);
      starts.push_back(i + n);
    } else {
      flush();
    }
    i += n;
  }
  flush();
}

}  // namespace zanvo::data
