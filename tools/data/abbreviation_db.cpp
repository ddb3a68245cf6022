#include "tools/data/abbreviation_db.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/data/sqlite_output.h"

namespace zanvo::data {

int64_t phraseWeight(double logProb) {
  return std::max<int64_t>(1, std::llround(std::pow(10.0, std::min(0.0, logProb) + 8.0)));
}

size_t writeAbbreviationDb(const EngineVocabulary& vocabulary, const std::string& path, const WordRanks& ranks) {
  struct Phrase {
    double logProb;
    int32_t id;
    const std::string* text;
  };
  // Readings by syllable codes; std::map keeps the rows in a fixed order.
  std::map<std::vector<int32_t>, std::vector<Phrase>> rows;
  for (size_t id = 0; id < vocabulary.words.size(); ++id) {
    const VocabularyWord& w = vocabulary.words[id];
    const auto rank = ranks.find(w.text);
    const double unigram = rank != ranks.end() ? rank->second : w.logProb;
    for (const Reading& r : w.readings) {
      if (r.codes.size() < 2 || r.codes.size() > 5) continue;
      rows[r.codes].push_back({unigram + r.logProb, static_cast<int32_t>(id), &w.text});
    }
  }

  SqliteOutput db(path);
  std::vector<SqliteOutput::Statement> inserts;
  for (int n = 2; n <= 5; ++n) {
    std::string table = "\"jw" + std::to_string(n) + "\"";
    std::string columns, marks;
    for (int i = 1; i <= n; ++i) {
      columns += "\"p" + std::to_string(i) + "\" INTEGER NOT NULL, ";
      marks += "?, ";
    }
    db.exec("CREATE TABLE " + table + " (" + columns + "\"Word\" TEXT NOT NULL)");
    inserts.push_back(db.prepare("INSERT INTO " + table + " VALUES (" + marks + "?)"));
  }
  for (auto& [codes, phrases] : rows) {
    std::stable_sort(phrases.begin(), phrases.end(), [](const Phrase& a, const Phrase& b) {
      return a.logProb != b.logProb ? a.logProb > b.logProb : a.id < b.id;
    });
    if (phrases.size() > kMaxPhrasesPerRow) phrases.resize(kMaxPhrasesPerRow);
    std::string word;
    for (const Phrase& p : phrases) {
      if (!word.empty()) word += '|';
      word += *p.text + '|' + std::to_string(phraseWeight(p.logProb));
    }
    SqliteOutput::Statement& insert = inserts[codes.size() - 2];
    int column = 1;
    for (int32_t code : codes) insert.bind(column++, int64_t{code});
    insert.bind(column, word).run();
  }
  for (int n = 2; n <= 5; ++n) {
    std::string columns;
    for (int i = 1; i <= n; ++i) columns += (i > 1 ? ", \"p" : "\"p") + std::to_string(i) + "\"";
    db.exec("CREATE INDEX \"jw" + std::to_string(n) + "_index\" ON \"jw" + std::to_string(n) +
            "\" (" + columns + ")");
  }
  inserts.clear();
  db.finish();
  return rows.size();
}

}  // namespace zanvo::data
