#include "tables/phrase_text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/file_io.h"
#include "tables/line_splitter.h"
#include "tables/text_decoder.h"

namespace zanvo::tables {
namespace {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

bool isNumberText(std::string_view text, double* value) {
  if (text.empty()) return false;
  switch (text.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '\0':
      return false;
    default:
      break;
  }
  const std::string copy(text);  // a NUL inside ends the C text early and fails below
  char* end = nullptr;
  const double parsed = strtod_l(copy.c_str(), &end, cLocale());
  if (end != copy.c_str() + copy.size()) return false;
  if (value) *value = parsed;
  return true;
}

std::string weightText(double weight) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, weight);
  std::string text(buffer, result.ptr);
  if (std::isfinite(weight) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

int64_t exportedWeight(double weight) {
  if (std::isnan(weight)) return 0;
  // 2^63 is exact as a double; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (weight >= kLimit) return std::numeric_limits<int64_t>::max();
  if (weight < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(weight);  // toward zero
}

PhraseTextRead parsePhraseText(std::string_view text) {
  PhraseTextRead read;
  size_t number = 0;
  for (std::string_view line : splitLines(text, NextLine::isText)) {
    ++number;
    const std::vector<std::string_view> fields = splitFields(line);
    if ((fields.size() == 1 && fields[0].empty()) || fields[0] == "//") continue;
    if (fields.size() != 2 && fields.size() != 3) {
      read.rows.clear();
      read.badLine = std::string(line);
      read.badLineNumber = number;
      return read;
    }
    CodeTable row;
    row.table = replaceAll(fields[0], "\\n", "\n");
    row.code = std::string(fields[1]);
    double weight = 0;
    if (fields.size() == 3 && isNumberText(fields[2], &weight)) row.weight = weight;
    read.rows.push_back(std::move(row));
  }
  return read;
}

std::string badLineText(size_t lineNumber, std::string_view line) {
  constexpr size_t kShown = 80;
  std::string shown;
  size_t characters = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    if (starts && characters++ == kShown) {
      shown += "…";
      break;
    }
    if (line[i] == '\t') {
      shown += PhraseText::kTabSign;
    } else {
      shown += line[i];
    }
  }
  return "第 " + std::to_string(lineNumber) + " 行格式不对：" + shown;
}

PhraseFileRead readPhraseFile(const std::string& path) {
  PhraseFileRead result;
  const FileContents contents = readWholeFile(path);
  if (contents.status != FileContents::Status::Ok) return result;
  const auto decoded = TextDecoder::decode(
      std::string_view(reinterpret_cast<const char*>(contents.bytes.data()), contents.bytes.size()));
  if (!decoded) return result;
  PhraseTextRead read = parsePhraseText(decoded->utf8);
  if (read.badLine) {
    result.status = PhraseFileRead::Status::badLine;
    result.badLine = std::move(*read.badLine);
    result.badLineNumber = read.badLineNumber;
    return result;
  }
  result.status = PhraseFileRead::Status::ok;
  result.rows = std::move(read.rows);
  return result;
}

std::string exportPhraseText(const std::vector<CodeTable>& rows) {
  std::string out;
  for (const CodeTable& row : rows) {
    out += replaceAll(row.table, "\n", "\\n");
    out += '\t';
    out += row.code;
    out += '\t';
    out += std::to_string(exportedWeight(row.weight));
    out += '\n';
  }
  return out;
}

std::optional<std::vector<CodeTable>> textReplacementRows(const PlistArray& entries) {
  std::vector<CodeTable> rows;
  for (const PlistValue& entry : entries) {
    const PlistDict* dict = entry.dict();
    if (!dict) return std::nullopt;
    for (const auto& [key, value] : *dict) {
      if (!value.string()) return std::nullopt;
    }
    const auto shortcut = dict->find("shortcut");
    const auto phrase = dict->find("phrase");
    if (shortcut == dict->end() || phrase == dict->end()) continue;
    CodeTable row;
    row.code = *shortcut->second.string();
    row.table = *phrase->second.string();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zanvo::tables
