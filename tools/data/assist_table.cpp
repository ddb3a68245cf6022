#include "tools/data/assist_table.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace zanvo::data {
namespace {

// Whether `text` is one UTF-8 character.
bool oneCharacter(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.size() == length;
}

bool lowerLetters(std::string_view code) {
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The lines for each character's assist keys (one or two), by the code's
// first key, then the two keys, then the table's order.
std::string assistText(const std::vector<CodeTableEntry>& table,
                       std::string_view (*assistKeys)(std::string_view code)) {
  std::vector<std::pair<std::string, std::string>> lines;  // code, character
  std::set<std::pair<std::string, std::string>> seen;
  for (const CodeTableEntry& e : table) {
    if (!oneCharacter(e.text)) continue;
    const std::string_view keys = assistKeys(e.code);
    if (keys.empty() || keys.size() > 2 || !lowerLetters(keys)) continue;
    for (size_t n = 1; n <= keys.size(); ++n) {
      std::pair<std::string, std::string> line{std::string(keys.substr(0, n)), e.text};
      if (seen.insert(line).second) lines.push_back(std::move(line));
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [code, text] : lines) out.append(text).append("\t").append(code).append("\n");
  return out;
}

}  // namespace

std::string wubiAssistTable(const std::vector<CodeTableEntry>& wubi) {
  return assistText(wubi, [](std::string_view code) {
    return code.size() >= 2 ? code.substr(0, 2) : std::string_view();
  });
}

std::string shapeKeyAssistTable(const std::vector<CodeTableEntry>& table) {
  return assistText(table, [](std::string_view code) {
    return code.size() == 3 || code.size() == 4 ? code.substr(2) : std::string_view();
  });
}

}  // namespace zanvo::data
