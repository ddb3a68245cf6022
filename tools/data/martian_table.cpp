/*
 * Builds a table that maps a character to one variant of it, both in UTF-8, from the text of
 * Unihan's variants file. readUnihanFile supplies that text from a plain or bzip2-compressed file;
 * buildMartianTable first collects candidates per character and field, then picks one by field
 * order.
 */
#include "tools/data/martian_table.h"

#include <bzlib.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

constexpr const char* kSource = "Debian package unicode-data";

// The order in which the fields give a replacement.
constexpr std::string_view kFields[] = {"kSemanticVariant", "kTraditionalVariant", "kZVariant"};

// "U+4E07" (optionally followed by "<annotation") as a code point, or none.
std::optional<char32_t> codePoint(std::string_view token) {
  token = token.substr(0, token.find('<'));
  // Allows four to six hex digits after "U+". The check below also refuses surrogates, which are
  // not characters and have no valid UTF-8 form.
  if (!token.starts_with("U+") || token.size() < 6 || token.size() > 8) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(token.data() + 2, token.data() + token.size(), value, 16);
  if (error != std::errc() || end != token.data() + token.size() || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return static_cast<char32_t>(value);
}

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// Keeping the fields apart until all lines are read lets kFields decide the choice, whatever order
// the lines come in.
struct Candidates {
  // One per field of kFields, 0 when the field gave none.
  char32_t first[std::size(kFields)] = {};
};

}  // namespace

std::map<std::string, std::string> buildMartianTable(std::string_view unihanVariants) {
  std::map<char32_t, Candidates> byCharacter;
  forEachLine(unihanVariants, [&](std::string_view line, size_t number) {
    if (line.empty() || line.starts_with('#')) return;
    auto fields = splitText(line, '\t');
    auto character = fields.size() == 3 ? codePoint(fields[0]) : std::nullopt;
    if (!character) {
      throw MalformedSource("Unihan_Variants.txt line " + std::to_string(number) + ": " + std::string(line));
    }
    size_t field = 0;
    while (field < std::size(kFields) && kFields[field] != fields[1]) ++field;
    // Other fields are ignored without a look at their values, but their lines must still have
    // three columns and a valid character.
    if (field == std::size(kFields)) return;
    for (std::string_view token : splitText(fields[2], ' ')) {
      auto variant = codePoint(token);
      if (!variant) {
        throw MalformedSource("Unihan_Variants.txt line " + std::to_string(number) + ": value " + std::string(token));
      }
      // A character may be listed as its own variant; replacing it by itself would do nothing, so
      // the next token is tried. If no other follows, the character gets no candidate here.
      if (*variant == *character) continue;
      char32_t& first = byCharacter[*character].first[field];
      // The first line for a character and field wins; a later one doesn't overwrite it.
      if (first == 0) first = *variant;
      break;
    }
  });
  std::map<std::string, std::string> table;
  for (const auto& [character, candidates] : byCharacter) {
    // Takes the first filled slot: with both a traditional and a Z-variant, the traditional one is
    // used.
    for (char32_t variant : candidates.first) {
      if (variant != 0) {
        table.emplace(utf8(character), utf8(variant));
        break;
      }
    }
  }
  return table;
}

std::string readUnihanFile(const std::string& path) {
  if (!path.ends_with(".bz2")) return readSourceFile(path, kSource);
  // BZ2_bzReadClose leaves the FILE open, so the unique_ptr closes it on every path, exceptions
  // included.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw MissingSource(path, kSource);
  int status = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&status, file.get(), 0, 0, nullptr, 0);
  if (status != BZ_OK) {
    BZ2_bzReadClose(&status, bz);
    throw MissingSource(path, std::string(kSource) + ", not a bzip2 file");
  }
  std::string text;
  std::vector<char> buffer(1 << 16);
  while (status == BZ_OK) {
    int n = BZ2_bzRead(&status, bz, buffer.data(), static_cast<int>(buffer.size()));
    // The final read reports BZ_STREAM_END and can still deliver bytes; after any other status the
    // buffer is not used.
    if (status == BZ_OK || status == BZ_STREAM_END) text.append(buffer.data(), static_cast<size_t>(n));
  }
  // Saved before closing, because BZ2_bzReadClose overwrites status. A file cut short ends the
  // loop with an error status and so counts as incomplete.
  const bool complete = status == BZ_STREAM_END;
  BZ2_bzReadClose(&status, bz);
  if (!complete) throw MissingSource(path, std::string(kSource) + ", damaged bzip2 data");
  return text;
}

}  // namespace zanvo::data
