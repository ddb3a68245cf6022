/*
 * Turns CLDR annotation XML into a table from pinyin keys to emoji and stores it in SQLite.
 * Annotations are parsed in file order, filtered by their code points, and their keywords spelled
 * through a PinyinSpeller that segments Han text over the engine vocabulary. The table builder
 * then ranks the emoji under each spelling, drops repeats and caps the list before the writer puts
 * one row per key. File order has to survive parsing, because it decides the order among emoji of
 * equal rank.
 */
#include "tools/data/emoji_db.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <set>

#include "tools/data/source_file.h"
#include "tools/data/sqlite_output.h"

namespace zanvo::data {
namespace {

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::vector<char32_t> codePoints(std::string_view s) {
  // For 😄, bytes F0 9F 98 84, the lead byte contributes 0 and the following bytes build 0x1F,
  // 0x7D8 and finally 0x1F604.
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length. A stray continuation byte such as 0x80 fits
    // none of the patterns and yields 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so decoding picks up again at the next possible lead byte. A
      // sequence cut off by the end of the text also comes here.
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Makes a single pass, so the result of an entity is not decoded again: "&amp;lt;" becomes "&lt;",
// not "<". An ampersand without a semicolon after it, or with an unknown name, throws
// MalformedSource.
std::string decodeXmlText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) throw MalformedSource("CLDR: unterminated entity");
    std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      // The number has to use up the digits completely. "&#x;" leaves an empty range and "&#12z;"
      // stops early, so both are rejected, as is a value too large for 32 bits.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (ec != std::errc() || end != digits.data() + digits.size() || cp > 0x10FFFF) {
        throw MalformedSource("CLDR: bad character reference &" + std::string(name) + ";");
      }
      appendUtf8(out, cp);
    } else {
      throw MalformedSource("CLDR: unknown entity &" + std::string(name) + ";");
    }
    // Leaves i on the semicolon; the loop's increment then steps past it.
    i = semi;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of attribute `name` in the start tag `tag`, if present.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  // The leading space keeps "cp" from matching the end of a longer attribute name, and the quote
  // in the pattern means that only double-quoted values are found.
  std::string pattern = " " + std::string(name) + "=\"";
  size_t at = tag.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + pattern.size();
  size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(start, end - start);
}

// Covers Extension A through the basic block, the compatibility ideographs, and planes 2 and 3, so
// characters beyond the Basic Multilingual Plane count too.
bool isHan(char32_t cp) {
  return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Uses the same separator that spell() puts between words, so a key looks alike whether it came
// from one word or from several.
std::string joinSyllables(const Reading& r) {
  std::string out;
  for (const std::string& s : r.syllables) {
    if (!out.empty()) out += '\'';
    out += s;
  }
  return out;
}

}  // namespace

std::vector<EmojiAnnotation> parseCldrAnnotations(std::string_view xml) {
  std::vector<EmojiAnnotation> out;
  // The trailing space keeps the enclosing <annotations> element from matching.
  constexpr std::string_view kOpen = "<annotation ";
  constexpr std::string_view kClose = "</annotation>";
  for (size_t at = xml.find(kOpen); at != std::string_view::npos; at = xml.find(kOpen, at)) {
    size_t tagEnd = xml.find('>', at);
    // A start tag without '>' passes its npos on to close, so the single check below handles both
    // ways of being unclosed.
    size_t close = tagEnd == std::string_view::npos ? tagEnd : xml.find(kClose, tagEnd);
    if (close == std::string_view::npos) throw MalformedSource("CLDR: unclosed <annotation>");
    std::string_view tag = xml.substr(at, tagEnd - at);
    std::optional<std::string_view> cp = attribute(tag, "cp");
    if (!cp || cp->empty()) throw MalformedSource("CLDR: <annotation> without cp");
    EmojiAnnotation a;
    a.emoji = decodeXmlText(*cp);
    // A missing type is an empty optional, which compares unequal to "tts" and leaves the flag
    // false.
    a.isName = attribute(tag, "type") == std::optional<std::string_view>("tts");
    std::string text = decodeXmlText(xml.substr(tagEnd + 1, close - tagEnd - 1));
    for (std::string_view k : splitText(text, '|')) {
      k = trim(k);
      if (!k.empty()) a.keywords.emplace_back(k);
    }
    out.push_back(std::move(a));
    at = close + kClose.size();
  }
  return out;
}

// One qualifying code point is enough, while a skin tone anywhere rejects the whole text. In a
// keycap such as "#️⃣" the '#' does not qualify, but U+FE0F or U+20E3 does. Empty text is not
// offered.
bool isOfferedEmoji(std::string_view text) {
  bool offered = false;
  for (char32_t cp : codePoints(text)) {
    // Has to come before the range test, since the modifiers also lie above 0x1F000.
    if (cp >= 0x1F3FB && cp <= 0x1F3FF) return false;  // skin-tone modifier
    if (cp >= 0x1F000 || (cp >= 0x2190 && cp <= 0x2BFF) || cp == 0xFE0F || cp == 0x20E3 ||
        cp == 0x3030 || cp == 0x303D || cp == 0x3297 || cp == 0x3299 || cp == 0xA9 ||
        cp == 0xAE || cp == 0x203C || cp == 0x2049 || cp == 0x2122 || cp == 0x2139) {
      offered = true;
    }
  }
  return offered;
}

// Keeps a reference to the vocabulary, which must therefore outlive the speller. The longest word
// in bytes is recorded to bound the lookups in spell().
PinyinSpeller::PinyinSpeller(const EngineVocabulary& vocabulary) : vocabulary_(vocabulary) {
  for (size_t id = 0; id < vocabulary.words.size(); ++id) {
    const std::string& text = vocabulary.words[id].text;
    ids_.emplace(text, static_cast<int32_t>(id));
    maxWordBytes_ = std::max(maxWordBytes_, text.size());
  }
}

std::vector<std::string> PinyinSpeller::spell(std::string_view keyword) const {
  std::vector<char32_t> cps = codePoints(keyword);
  // Undecodable bytes arrive as U+FFFD, which is not Han, so they end here as well.
  if (cps.empty() || !std::all_of(cps.begin(), cps.end(), isHan)) return {};
  // A complete word skips the segmentation, which would give only its best reading.
  if (auto it = ids_.find(keyword); it != ids_.end()) {
    std::vector<std::string> out;
    for (const Reading& r : vocabulary_.words[it->second].readings) out.push_back(joinSyllables(r));
    return out;
  }
  // Byte offsets of the characters, then the best segmentation by dynamic
  // programming over those offsets.
  std::vector<size_t> offsets{0};
  for (char32_t cp : cps) {
    std::string one;
    appendUtf8(one, cp);
    // Han characters take three or four bytes in UTF-8, so 开心 gives the offsets 0, 3, 6.
    offsets.push_back(offsets.back() + one.size());
  }
  const size_t n = cps.size();
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  // best[i] is the highest score of a segmentation of the first i characters; from[i] holds where
  // its last word starts and that word's id.
  std::vector<double> best(n + 1, kNone);
  std::vector<std::pair<size_t, int32_t>> from(n + 1, {0, -1});
  best[0] = 0;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (best[j] == kNone || offsets[i] - offsets[j] > maxWordBytes_) continue;
      auto it = ids_.find(keyword.substr(offsets[j], offsets[i] - offsets[j]));
      if (it == ids_.end()) continue;
      const VocabularyWord& w = vocabulary_.words[it->second];
      double score = best[j] + w.logProb + w.bestReading().logProb;
      // On a tie the earlier j stays, which means the longer last word.
      if (score > best[i]) {
        best[i] = score;
        from[i] = {j, it->second};
      }
    }
  }
  if (best[n] == kNone) return {};
  std::vector<std::string> parts;
  // Follows the links from the end back to 0, so the parts come out last word first and are joined
  // in reverse below.
  for (size_t i = n; i > 0; i = from[i].first) {
    parts.push_back(joinSyllables(vocabulary_.words[from[i].second].bestReading()));
  }
  std::string spelled;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!spelled.empty()) spelled += '\'';
    spelled += *it;
  }
  return {spelled};
}

std::map<std::string, std::vector<std::string>> buildEmojiTable(
    const std::vector<EmojiAnnotation>& annotations, const PinyinSpeller& speller) {
  // Points into the annotations, which stay alive and unchanged for the whole call.
  struct Entry {
    int rank;
    const std::string* emoji;
  };
  std::map<std::string, std::vector<Entry>> entries;
  for (const EmojiAnnotation& a : annotations) {
    if (!isOfferedEmoji(a.emoji)) continue;
    std::vector<std::string> keywords = a.keywords;
    // Derived names read "category: name", as "旗: 中国" for a flag.
    if (a.isName && !keywords.empty()) {
      size_t colon = keywords[0].find(": ");
      // Works on the copied list and keeps the full name too. "旗: 中国" itself spells to nothing
      // because of the colon, so only "中国" yields a key.
      if (colon != std::string::npos) keywords.push_back(keywords[0].substr(colon + 2));
    }
    for (const std::string& keyword : keywords) {
      for (std::string& key : speller.spell(keyword)) {
        entries[std::move(key)].push_back({a.isName ? 0 : 1, &a.emoji});
      }
    }
  }
  std::map<std::string, std::vector<std::string>> table;
  for (auto& [key, list] : entries) {
    // The sort must be stable to keep annotation order within a rank: keyword 😀, keyword 😄, name 😃
    // becomes 😃, 😀, 😄.
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    std::vector<std::string>& out = table[key];
    std::set<std::string_view> seen;
    for (const Entry& e : list) {
      if (out.size() == kEmojiPerKey) break;
      // An emoji that has the key both as name and as keyword is listed once, at the place its
      // name earned.
      if (seen.insert(*e.emoji).second) out.push_back(*e.emoji);
    }
  }
  return table;
}

size_t writeEmojiDb(const std::map<std::string, std::vector<std::string>>& table,
                    const std::string& path) {
  SqliteOutput db(path);
  db.exec("CREATE TABLE \"Emoji\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL)");
  {
    // The enclosing block ends the statement's life before the index is created and the database
    // finished.
    auto insert = db.prepare("INSERT INTO \"Emoji\" VALUES (?, ?)");
    for (const auto& [key, emoji] : table) {
      std::string value;
      for (const std::string& e : emoji) {
        if (!value.empty()) value += '|';
        value += e;
      }
      insert.bind(1, key).bind(2, value).run();
    }
  }
  // Built after the rows, so the inserts need not maintain it. The map's keys are distinct, which
  // the unique index requires.
  db.exec("CREATE UNIQUE INDEX \"Emoji_index\" ON \"Emoji\" (\"key\")");
  db.finish();
  return table.size();
}

}  // namespace zanvo::data
