#include "tables/vcard_contact_store.h"

#include <unicode/unistr.h>

#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/file_io.h"
#include "platform/utf8.h"
#include "tables/text_decoder.h"

namespace zanvo::tables {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && upper(text.substr(text.size() - suffix.size())) == upper(suffix);
}

std::vector<std::string_view> physicalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The first `separator` outside double quotes, or npos.
size_t findUnquoted(std::string_view text, char separator, size_t from = 0) {
  bool quoted = false;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == separator && !quoted) return i;
  }
  return std::string_view::npos;
}

struct Property {
  std::string name;  // upper case, without its group
  std::vector<std::pair<std::string, std::string>> params;  // key upper case; bare 2.1 values have key ""
  std::string value;  // raw, still encoded

  std::optional<std::string> param(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
  bool hasBare(std::string_view word) const {
    for (const auto& [k, v] : params) {
      if (k.empty() && upper(v) == word) return true;
    }
    return false;
  }
  std::string encoding() const {
    if (auto e = param("ENCODING")) return upper(*e);
    if (hasBare("QUOTED-PRINTABLE")) return "QUOTED-PRINTABLE";
    if (hasBare("BASE64")) return "BASE64";
    return "";
  }
};

std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

std::optional<Property> parseProperty(std::string_view line) {
  const size_t colon = findUnquoted(line, ':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view head = line.substr(0, colon);
  Property p;
  p.value = std::string(line.substr(colon + 1));
  size_t semi = findUnquoted(head, ';');
  std::string_view name = head.substr(0, semi);
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  p.name = upper(name);
  while (semi != std::string_view::npos) {
    const size_t next = findUnquoted(head, ';', semi + 1);
    const std::string_view param = head.substr(semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1);
    if (size_t eq = param.find('='); eq != std::string_view::npos) {
      p.params.emplace_back(upper(param.substr(0, eq)), unquote(param.substr(eq + 1)));
    } else if (!param.empty()) {
      p.params.emplace_back("", std::string(param));
    }
    semi = next;
  }
  return p;
}

bool isQuotedPrintable(std::string_view line) {
  auto p = parseProperty(line);
  return p && p->encoding() == "QUOTED-PRINTABLE";
}

// Joins folded lines and quoted-printable soft line breaks.
std::vector<std::string> logicalLines(std::string_view text) {
  std::vector<std::string> lines;
  bool softBreak = false;
  for (std::string_view line : physicalLines(text)) {
    if (softBreak) {
      lines.back().pop_back();  // the "="
      lines.back() += line;
    } else if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      lines.back() += line.substr(1);
    } else {
      lines.emplace_back(line);
    }
    softBreak = !lines.empty() && lines.back().ends_with('=') && isQuotedPrintable(lines.back());
  }
  return lines;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size()) {
      const int hi = hexDigit(text[i + 1]);
      const int lo = hexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string toUtf8(std::string_view bytes, const std::optional<std::string>& charset) {
  if (charset && upper(*charset) != "UTF-8" && upper(*charset) != "UTF8") {
    const std::string name = *charset;
    icu::UnicodeString converted(bytes.data(), static_cast<int32_t>(bytes.size()), name.c_str());
    if (!converted.isBogus()) {
      std::string out;
      converted.toUTF8String(out);
      return out;
    }
  }
  if (isStrictUtf8(bytes)) return std::string(bytes);
  if (auto decoded = TextDecoder::decode(bytes)) return decoded->utf8;
  return {};
}

std::string unescape(std::string_view text, bool version21) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '\\' || next == ';' || (!version21 && next == ',')) {
        out += next;
        ++i;
        continue;
      }
      if (!version21 && (next == 'n' || next == 'N')) {
        out += '\n';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The components of a structured value, split at unescaped ";".
std::vector<std::string_view> components(std::string_view value) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == ';') {
      parts.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(value.substr(start));
  return parts;
}

struct Card {
  bool version21 = false;
  std::optional<Property> n;
  std::optional<Property> fn;
  std::vector<Property> tels;
};

std::string textOf(const Property& p, std::string_view raw, bool version21) {
  std::string bytes = p.encoding() == "QUOTED-PRINTABLE" ? decodeQuotedPrintable(raw) : std::string(raw);
  return unescape(toUtf8(bytes, p.param("CHARSET")), version21);
}

Contact contactOf(const Card& card) {
  Contact c;
  if (card.n) {
    const auto parts = components(card.n->value);
    c.familyName = textOf(*card.n, parts[0], card.version21);
    if (parts.size() > 1) c.givenName = textOf(*card.n, parts[1], card.version21);
  }
  if (c.familyName.empty() && c.givenName.empty() && card.fn) {
    c.familyName = textOf(*card.fn, card.fn->value, card.version21);
  }
  for (const Property& tel : card.tels) {
    std::string number = textOf(tel, tel.value, card.version21);
    if (upper(std::string_view(number).substr(0, 4)) == "TEL:") number.erase(0, 4);
    if (!number.empty()) c.phoneNumbers.push_back(std::move(number));
  }
  return c;
}

}  // namespace

VCardContactStore VCardContactStore::fromSettings(const QSettings& settings) {
  return VCardContactStore(settings.value(kSettingsKey).toString().toStdString());
}

void VCardContactStore::setChosenFile(QSettings& settings, const std::string& path) {
  settings.setValue(kSettingsKey, QString::fromStdString(path));
}

ContactStore::Authorization VCardContactStore::authorizationStatus() const {
  if (path_.empty()) return Authorization::notDetermined;
  std::error_code error;
  if (!endsWithNoCase(path_, ".vcf") || !std::filesystem::is_regular_file(path_, error)) return Authorization::denied;
  std::ifstream probe(path_, std::ios::binary);
  return probe.good() ? Authorization::authorized : Authorization::denied;
}

bool VCardContactStore::requestAccess() { return authorizationStatus() == Authorization::authorized; }

bool VCardContactStore::enumerateContacts(const std::function<void(const Contact&)>& each) {
  const FileContents contents = readWholeFile(path_);
  if (contents.status != FileContents::Status::Ok) return false;
  for (const Contact& c :
       parse(std::string_view(reinterpret_cast<const char*>(contents.bytes.data()), contents.bytes.size()))) {
    each(c);
  }
  return true;
}

std::vector<Contact> VCardContactStore::parse(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<Contact> contacts;
  std::optional<Card> card;
  int depth = 0;
  for (const std::string& line : logicalLines(bytes)) {
    auto p = parseProperty(line);
    if (!p) continue;
    if (p->name == "BEGIN" && upper(p->value) == "VCARD") {
      if (depth++ == 0) card.emplace();
      continue;
    }
    if (p->name == "END" && upper(p->value) == "VCARD") {
      if (depth > 0 && --depth == 0 && card) {
        contacts.push_back(contactOf(*card));
        card.reset();
      }
      continue;
    }
    if (depth != 1 || !card) continue;
    if (p->encoding() == "BASE64" || p->encoding() == "B") continue;
    if (p->name == "VERSION") {
      card->version21 = p->value == "2.1";
    } else if (p->name == "N" && !card->n) {
      card->n = std::move(*p);
    } else if (p->name == "FN" && !card->fn) {
      card->fn = std::move(*p);
    } else if (p->name == "TEL") {
      card->tels.push_back(std::move(*p));
    }
  }
  return contacts;
}

}  // namespace zanvo::tables
