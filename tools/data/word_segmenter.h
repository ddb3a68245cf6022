// Cuts Chinese text into words: the most probable sequence of known words
// under unigram probabilities (a shortest path over the characters).
//
// Only runs of Han characters (U+3400 - U+4DBF, U+4E00 - U+9FFF) are cut;
// anything else ends a run, so a run stands for one stretch of running text.
// A character the word list lacks is a word of its own at `unknownLogProb`.
//
// Thread-safety: immutable after construction; segment() may be called from
// several threads.
#ifndef ZANVO_TOOLS_DATA_WORD_SEGMENTER_H_
#define ZANVO_TOOLS_DATA_WORD_SEGMENTER_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zanvo::data {

class WordSegmenter {
 public:
  // `words`: log10 unigram probability of each known word (UTF-8); words of
  // more than kMaxWordChars characters are never matched.
  WordSegmenter(std::unordered_map<std::string, double> words, double unknownLogProb);

  static constexpr size_t kMaxWordChars = 8;

  // Calls `sentence` with the words of each run of Han characters in `text`,
  // in order. Ties go to the cut found first (the earlier, longer start).
  void segment(std::string_view text, const std::function<void(const std::vector<std::string_view>&)>& sentence) const;

 private:
  std::unordered_map<std::string, double> words_;
  double unknownLogProb_;
};

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_WORD_SEGMENTER_H_
