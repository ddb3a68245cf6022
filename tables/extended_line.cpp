#include "tables/extended_line.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>
#include <cstdint>

namespace zanvo::tables {
namespace {

// The code point that starts at text[i] (well-formed UTF-8); i moves past it.
char32_t nextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra && i < text.size(); ++k) c = (c << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  return c;
}

// Code points that are a grapheme cluster of their own whatever stands next
// to them, as long as their neighbours are such code points too: printable
// ASCII and the CJK ideographs. Almost every word of a list is made of them.
bool standsAlone(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isPinyinCharacter(char32_t c) {
  if (c < 0x80) return c == '\'' || (c >= 'a' && c <= 'z');
  return QChar::isLower(c);
}

}  // namespace

size_t graphemeCount(std::string_view text) {
  size_t codePoints = 0;
  bool simple = true;
  for (size_t i = 0; i < text.size();) {
    if (!standsAlone(nextCodePoint(text, i))) simple = false;
    ++codePoints;
  }
  if (simple) return codePoints;
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  size_t count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

std::vector<std::string_view> ExtendedLine::pieces() const {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t mark = pinyin.find('\'', start);
    out.push_back(pinyin.substr(start, mark == std::string_view::npos ? mark : mark - start));
    if (mark == std::string_view::npos) return out;
    start = mark + 1;
  }
}

ExtendedLine ExtendedLine::judge(std::string_view line) {
  ExtendedLine out;
  std::string_view fields[3];
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    if (count < 3) fields[count] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != 2 && count != 3) return out;
  out.word = fields[0];
  out.pinyin = fields[1];
  if (count == 3) out.weight = fields[2];
  if (out.word.empty() || out.pinyin.empty()) return out;

  bool inPiece = false;
  for (size_t i = 0; i < out.pinyin.size();) {
    const char32_t c = nextCodePoint(out.pinyin, i);
    if (!isPinyinCharacter(c)) return out;
    if (c == '\'') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++out.syllables;
    }
  }
  if (graphemeCount(out.word) < out.syllables) return out;
  out.verdict = out.syllables < kMinSyllables || out.syllables > kMaxSyllables ? Verdict::skipped : Verdict::word;
  return out;
}

}  // namespace zanvo::tables
