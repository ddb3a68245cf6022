#include "tools/data/smart_hint_db.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "tools/data/sqlite_output.h"

namespace zanvo::data {

size_t writeSmartHintDb(const EngineVocabulary& vocabulary, const std::string& path) {
  // Keys are unique after lower-casing only if the texts are; merge the rare
  // words that differ in case only, first key wins.
  std::map<std::string, std::string> hints;
  const auto& bigrams = vocabulary.bigrams;
  std::vector<const ArpaBigram*> group;
  for (size_t i = 0; i < bigrams.size();) {
    size_t end = i;
    group.clear();
    while (end < bigrams.size() && bigrams[end].w1 == bigrams[i].w1) group.push_back(&bigrams[end++]);
    std::stable_sort(group.begin(), group.end(), [](const ArpaBigram* a, const ArpaBigram* b) {
      return a->logProb > b->logProb;
    });
    if (group.size() > kHintsPerWord) group.resize(kHintsPerWord);
    std::string value;
    for (const ArpaBigram* b : group) {
      if (!value.empty()) value += '|';
      value += vocabulary.words[b->w2].text;
    }
    std::string key = vocabulary.words[bigrams[i].w1].text;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    hints.emplace(std::move(key), std::move(value));
    i = end;
  }

  SqliteOutput db(path);
  db.exec("CREATE TABLE \"Hint\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL)");
  {
    auto insert = db.prepare("INSERT INTO \"Hint\" VALUES (?, ?)");
    for (const auto& [key, value] : hints) insert.bind(1, key).bind(2, value).run();
  }
  db.exec("CREATE UNIQUE INDEX \"Hint_index\" ON \"Hint\" (\"key\")");
  db.finish();
  return hints.size();
}

}  // namespace zanvo::data
