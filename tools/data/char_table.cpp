#include "tools/data/char_table.h"

#include <iconv.h>
#include <plist/plist.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "tools/engine_data/data_file.h"

namespace zanvo::data {
namespace {

// The code point of `s` when it is exactly one UTF-8 character, else -1.
int32_t singleCodePoint(std::string_view s) {
  if (s.empty()) return -1;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t len = b(0) < 0x80 ? 1 : (b(0) >> 5) == 6 ? 2 : (b(0) >> 4) == 14 ? 3 : (b(0) >> 3) == 30 ? 4 : 0;
  if (len == 0 || s.size() != len) return -1;
  int32_t cp = len == 1 ? b(0) : len == 2 ? b(0) & 0x1f : len == 3 ? b(0) & 0x0f : b(0) & 0x07;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xc0) != 0x80) return -1;
    cp = (cp << 6) | (b(i) & 0x3f);
  }
  return cp;
}

bool isBmpChar(std::string_view s) {
  int32_t cp = singleCodePoint(s);
  return cp >= 0 && cp < 0x10000;
}

struct Ranked {
  double score;
  int32_t id;
  const std::string* ch;
};

void sortRanked(std::vector<Ranked>& list) {
  std::sort(list.begin(), list.end(), [](const Ranked& a, const Ranked& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
}

}  // namespace

bool isGb2312(std::string_view ch) {
  static thread_local std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("GB2312", "UTF-8"),
                                                                 iconv_close);
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no GB2312");
  iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  std::string in(ch);
  char out[16];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = sizeof(out);
  return iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
         inLeft == 0;
}

std::map<std::string, std::string> buildCharTable(const EngineVocabulary& vocabulary,
                                                  CharSet set, const TraditionalForms& traditional) {
  std::map<std::string, std::vector<Ranked>> bySyllable;
  std::map<std::string, std::vector<Ranked>> byLetter;
  for (size_t id = 0; id < vocabulary.words.size(); ++id) {
    const VocabularyWord& w = vocabulary.words[id];
    if (!isBmpChar(w.text) || (set == CharSet::kCommon && !isGb2312(w.text))) continue;
    for (const Reading& r : w.readings) {
      if (r.syllables.size() != 1) continue;
      Ranked entry{w.logProb + r.logProb, static_cast<int32_t>(id), &w.text};
      bySyllable[r.syllables[0]].push_back(entry);
      byLetter[r.syllables[0].substr(0, 1)].push_back(entry);
    }
  }

  std::map<std::string, std::string> table;
  auto add = [&](const std::string& key, std::vector<Ranked>& list, size_t limit) {
    sortRanked(list);
    std::string plain, traditionalText;
    std::set<std::string_view> seen;
    std::set<std::string> seenTraditional;
    size_t count = 0;
    for (const Ranked& r : list) {
      if (count == limit) break;
      if (!seen.insert(*r.ch).second) continue;
      ++count;
      plain += *r.ch;
      std::vector<std::string> forms = traditional(*r.ch);
      if (forms.empty()) forms.push_back(*r.ch);
      for (const std::string& f : forms) {
        if (isBmpChar(f) && seenTraditional.insert(f).second) traditionalText += f;
      }
    }
    table[key] = plain;
    table[key + "-f"] = traditionalText;
  };
  for (auto& [syllable, list] : bySyllable) add(syllable, list, SIZE_MAX);
  for (auto& [letter, list] : byLetter) {
    if (!table.contains(letter)) add(letter, list, kCharsPerLetter);
  }
  return table;
}

void writeStringPlist(const std::map<std::string, std::string>& table, const std::string& path) {
  plist_t dict = plist_new_dict();
  for (const auto& [key, value] : table) {
    plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
  }
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  plist_free(dict);
  if (!xml) throw std::runtime_error("plist: cannot serialise " + path);
  std::vector<uint8_t> bytes(xml, xml + length);
  plist_to_xml_free(xml);
  writeDataFile(path, bytes);
}

}  // namespace zanvo::data
