#include "tools/data/word_frequencies.h"

#include <charconv>
#include <unordered_set>

#include "tools/data/engine_vocabulary.h"
#include "tools/data/source_file.h"

namespace zanvo::data {

WordFrequencies parseWordFrequencies(std::string_view text,
                                     const std::function<std::string(const std::string&)>& simplify) {
  std::string words;
  std::vector<uint64_t> counts;
  forEachLine(text, [&](std::string_view line, size_t number) {
    if (line.empty()) return;
    const size_t tab = line.find('\t');
    const std::string_view word = line.substr(0, tab);
    const std::string_view count = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    if (word.empty() || count.empty() || error != std::errc() || end != count.data() + count.size() ||
        word.find('\n') != std::string_view::npos) {
      throw MalformedSource("word-frequency list, line " + std::to_string(number) +
                            ": expected a word, a TAB and a whole count");
    }
    words.append(word).push_back('\n');
    counts.push_back(value);
  });
  WordFrequencies result;
  result.entries = counts.size();
  if (counts.empty()) return result;
  words.pop_back();
  const std::string simplified = simplify(words);
  const std::vector<std::string_view> forms = splitText(simplified, '\n');
  if (forms.size() != counts.size()) {
    throw MalformedSource("word-frequency list: the conversion to simplified forms gave " +
                          std::to_string(forms.size()) + " lines for " + std::to_string(counts.size()));
  }
  for (size_t i = 0; i < counts.size(); ++i) result.counts.addWord(forms[i], counts[i]);
  return result;
}

size_t mixWordFrequencies(ArpaModel& model, const std::vector<LexiconEntry>& lexicon, const TextCounts& list,
                          double weight, double discount) {
  const float unknown = unknownWordLogProb(model);
  std::unordered_set<std::string_view> known;
  for (const ArpaUnigram& u : model.unigrams) known.insert(u.word);
  std::vector<ArpaUnigram> joined;
  for (const LexiconEntry& entry : lexicon) {
    if (known.insert(entry.word).second) joined.push_back({entry.word, unknown, 0.0f});
  }
  known.clear();
  model.unigrams.insert(model.unigrams.end(), joined.begin(), joined.end());
  mixTextCounts(model, list, 0.0, weight, discount);
  return joined.size();
}

}  // namespace zanvo::data
