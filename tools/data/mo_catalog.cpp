#include "tools/data/mo_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;

class MoReader {
 public:
  MoReader(std::string_view bytes, const std::string& name) : bytes_(bytes), name_(name) {
    if (bytes.size() < 20) fail("shorter than its header");
    const uint32_t magic = word(0, false);
    if (magic != kMagic && magic != kSwappedMagic) fail("not a message catalog (wrong magic number)");
    swapped_ = magic == kSwappedMagic;
    if ((word(4) >> 16) > 1) fail("unknown revision");
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw MalformedSource("message catalog " + name_ + ": " + why);
  }

  uint32_t word(uint64_t offset, bool swap) const {
    if (offset + 4 > bytes_.size()) fail("table outside the file");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes_[offset + i])} << (8 * i);
    if (swap) v = (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
    return v;
  }
  uint32_t word(uint64_t offset) const { return word(offset, swapped_); }

  // String i of the table at `table`.
  std::string_view string(uint32_t table, uint32_t i) const {
    const uint64_t entry = uint64_t{table} + 8ull * i;
    const uint32_t length = word(entry);
    const uint32_t offset = word(entry + 4);
    if (uint64_t{offset} + length > bytes_.size()) fail("string outside the file");
    return bytes_.substr(offset, length);
  }

 private:
  std::string_view bytes_;
  const std::string& name_;
  bool swapped_ = false;
};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The charset the header names, in lower case; empty when it names none.
std::string charsetOf(std::string_view header) {
  const std::string text = lower(header);
  const size_t at = text.find("charset=");
  if (at == std::string::npos) return "";
  size_t end = at + 8;
  while (end < text.size() && text[end] != '\n' && text[end] != ';' && text[end] != ' ') ++end;
  return text.substr(at + 8, end - at - 8);
}

}  // namespace

std::vector<std::string> readMoTranslations(std::string_view bytes, const std::string& name) {
  MoReader mo(bytes, name);
  const uint32_t count = mo.word(8);
  const uint32_t originals = mo.word(12);
  const uint32_t translations = mo.word(16);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view text = mo.string(translations, i);
    if (mo.string(originals, i).empty()) {
      const std::string charset = charsetOf(text);
      if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "ascii" &&
          charset != "us-ascii") {
        mo.fail("charset " + charset + ", not UTF-8");
      }
      continue;
    }
    for (std::string_view form : splitText(text, '\0')) {
      if (!form.empty()) out.emplace_back(form);
    }
  }
  return out;
}

std::vector<std::string> readMoFolder(const std::string& dir, const std::string& source) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw MissingSource(dir, source);
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".mo") paths.push_back(entry.path().string());
  }
  if (ec) throw MissingSource(dir, source + ", unreadable: " + ec.message());
  if (paths.empty()) throw MalformedSource("no message catalog (.mo) under " + dir);
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    std::vector<std::string> texts = readMoTranslations(readSourceFile(path, source), path);
    out.insert(out.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  }
  return out;
}

}  // namespace zanvo::data
