#include "tools/data/voice_over_lib.h"

#include <tuple>

namespace zanvo::data {

namespace {

// Lead byte -> sequence length; 0 for a byte that cannot lead.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

char32_t decode(std::string_view ch) {
  const auto* p = reinterpret_cast<const unsigned char*>(ch.data());
  switch (ch.size()) {
    case 1: return p[0];
    case 2: return (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    case 3: return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    case 4: return (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    default: return 0;
  }
}

}  // namespace

std::vector<std::string> utf8Characters(std::string_view text) {
  std::vector<std::string> characters;
  size_t i = 0;
  while (i < text.size()) {
    const int length = sequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0 || i + length > text.size()) return {};
    for (int k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return {};
    }
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

bool isHanCharacter(std::string_view ch) {
  const char32_t c = decode(ch);
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x3134F) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

std::map<std::string, std::string> buildVoiceOverLib(const std::vector<ScoredWord>& words) {
  struct Best {
    size_t length;
    double logProb;
    size_t index;
  };
  std::map<std::string, Best> best;
  for (size_t index = 0; index < words.size(); ++index) {
    const std::vector<std::string> characters = utf8Characters(words[index].word);
    if (characters.size() < 2 || characters.size() > 4) continue;
    bool han = true;
    for (const std::string& ch : characters) han = han && isHanCharacter(ch);
    if (!han) continue;
    const Best candidate{characters.size(), words[index].logProb, index};
    for (const std::string& ch : characters) {
      auto [it, inserted] = best.try_emplace(ch, candidate);
      if (inserted) continue;
      const Best& held = it->second;
      // Shorter, then more probable, then earlier.
      if (std::tuple(candidate.length, -candidate.logProb, candidate.index) <
          std::tuple(held.length, -held.logProb, held.index)) {
        it->second = candidate;
      }
    }
  }
  std::map<std::string, std::string> table;
  for (const auto& [ch, chosen] : best) table.emplace(ch, words[chosen.index].word);
  return table;
}

std::map<std::string, std::string> voiceOverLibOldStyle(const std::map<std::string, std::string>& table) {
  std::map<std::string, std::string> old;
  for (const auto& [ch, word] : table) old.emplace(ch, word + "的" + ch);
  return old;
}

}  // namespace zanvo::data
