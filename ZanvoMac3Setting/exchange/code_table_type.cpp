/*
 * Answers what depends on a table kind from one constexpr array: a kind is looked up by its enum
 * value, while a record type or tab name is turned back into a kind by a linear scan. The views
 * handed out point at string literals, so they stay valid for the whole run. Apart from that,
 * downloadBaseName builds B by walking the two texts one UTF-8 character at a time; callers pass B
 * on to the file name and path functions, which add suffix and folder without filtering it again.
 */
#include "ZanvoMac3Setting/exchange/code_table_type.h"

#include <cstdint>

namespace zanvo::setting {
namespace {

struct KindInfo {
  CodeTableType type;
  std::string_view raw;
  std::string_view tab;
  std::string_view share;
  std::string_view folder;
  std::string_view suffix;
  bool rows;
};

// Rows must stand in the order of the CodeTableType enumerators, because info() uses the enum
// value as the index. rev and map share KeyMaps/, so only the suffix keeps their files for the
// same B apart.
constexpr std::array<KindInfo, 6> kKinds = {{
    {CodeTableType::main, "MainCodeTables", "主码表", "分享一份主码表", "", ".txt", true},
    {CodeTableType::assist, "AssistCodeTables", "词汇辅码", "分享一份辅码码表", "AssistCodes/", ".txt", true},
    {CodeTableType::rev, "MapRev", "按键映射", "分享一份按键提示表", "KeyMaps/", "_rev.plist", false},
    {CodeTableType::map, "KeyboardMaps", "双拼方案", "分享一份输入方案表", "KeyMaps/", ".plist", false},
    {CodeTableType::bootButton, "BootButtons", "点划引导", "分享一份点划引导配置", "BootButtons/", ".plist", false},
    {CodeTableType::extended, "ExtendedTables", "扩展词库", "分享一份扩展词库表", "Extended/", ".txt", true},
}};

const KindInfo& info(CodeTableType type) { return kKinds[static_cast<size_t>(type)]; }

// The length of the well-formed UTF-8 character at the start of `s` and its
// code point, or 0 when the bytes there are not one.
size_t nextCharacter(std::string_view s, char32_t& cp) {
  // `s` must not be empty, as b(0) is read before any size check. The cast matters where char is
  // signed: a byte such as 0xE4 would be negative and pass for ASCII below.
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = b(0);
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode's end are refused. C0 AF decodes to 0x2F,
  // "/", but lies below the two-byte minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string_view rawValue(CodeTableType type) { return info(type).raw; }

std::optional<CodeTableType> codeTableTypeFromRawValue(std::string_view raw) {
  for (const KindInfo& kind : kKinds) {
    if (kind.raw == raw) return kind.type;
  }
  return std::nullopt;
}

std::string_view tabName(CodeTableType type) { return info(type).tab; }

std::optional<CodeTableType> codeTableTypeFromTabName(std::string_view tab) {
  for (const KindInfo& kind : kKinds) {
    if (kind.tab == tab) return kind.type;
  }
  return std::nullopt;
}

std::string_view shareTitle(CodeTableType type) { return info(type).share; }

std::string_view documentSubfolder(CodeTableType type) { return info(type).folder; }

bool countsRows(CodeTableType type) { return info(type).rows; }

std::string downloadedFileName(CodeTableType type, std::string_view base) {
  return std::string(base) + std::string(info(type).suffix);
}

std::string downloadedRelativePath(CodeTableType type, std::string_view base) {
  return std::string(info(type).folder) + downloadedFileName(type, base);
}

std::string downloadBaseName(std::string_view name, std::string_view nickName) {
  const std::string joined = std::string(name) + "-" + std::string(nickName);
  std::string_view rest = joined;
  std::string out;
  while (!rest.empty()) {
    char32_t cp = 0;
    size_t length = nextCharacter(rest, cp);
    const bool plain = length > 0 && cp != U'/' && !isControl(cp);
    // A bad byte is consumed alone, so the loop advances and a valid character right after it is
    // still read.
    if (length == 0) length = 1;
    const size_t adds = plain ? length : 1;
    // Stops at the first piece that does not fit: after 66 three-byte characters (198 bytes)
    // another would make 201. Exactly 200 is allowed.
    if (out.size() + adds > kMaxBaseNameBytes) break;
    if (plain) {
      out.append(rest.substr(0, length));
    } else {
      out.push_back('_');
    }
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace zanvo::setting
