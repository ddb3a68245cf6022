#include "tables/f2d.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <set>

#include "engine/utils/resource_locator.h"
#include "platform/safe_path.h"

namespace zanvo::tables {
namespace {

const std::set<std::string, std::less<>>& shengmu() {
  static const std::set<std::string, std::less<>> initials = {
      "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q", "x", "zh", "ch", "sh", "r", "z", "c", "s", "w", "y"};
  return initials;
}

// Every "|"-separated part of each value to its key.
SchemeTable reverseParts(const SchemeTable& table) {
  SchemeTable reverse;
  for (const auto& [key, value] : table) {
    size_t start = 0;
    while (true) {
      const size_t bar = value.find('|', start);
      reverse[value.substr(start, bar == std::string::npos ? std::string::npos : bar - start)] = key;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return reverse;
}

bool hasDecimalDigit(std::string_view text) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c >= 0 && u_isdigit(c)) return true;
  }
  return false;
}

// The byte length of the first `count` code points of `text` (all of it
// when shorter); `complete` tells whether there were that many.
size_t prefixBytes(std::string_view text, int count, bool* complete) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  int taken = 0;
  while (taken < count && i < length) {
    U8_FWD_1(text.data(), i, length);
    ++taken;
  }
  *complete = taken == count;
  return static_cast<size_t>(i);
}

}  // namespace

F2D::F2D(AppConfigManager& config) {
  takeTables(config.disableDatabase() || config.quanPin() ? loadFullSpellScheme() : loadActiveScheme(config));
}

F2D::F2D(const PlistDict& scheme) { takeTables(scheme); }

PlistDict F2D::loadActiveScheme(AppConfigManager& config) {
  const InsidePath path = pathInside(config.userDocumentPath("KeyMaps"), config.inputPlanName() + ".plist", true);
  if (!path) return defaultScheme();
  return readSchemeFile(path.path);
}

PlistDict F2D::loadFullSpellScheme() {
  const auto path = ResourceLocator::pathForResource(kFullSpellResource, "");
  return path ? readSchemeFile(*path) : defaultScheme();
}

void F2D::takeTables(const PlistDict& scheme) {
  special_ = schemeTable(scheme, kSpecialKey).value_or(SchemeTable{});
  yun_ = schemeTable(scheme, kYunKey).value_or(SchemeTable{});
  sheng_ = schemeTable(scheme, kShengKey).value_or(SchemeTable{});
  specialR_.clear();
  for (const auto& [code, value] : special_) specialR_[value] = code;
  shengR_ = reverseParts(sheng_);
  yunR_ = reverseParts(yun_);
}

std::pair<std::string, std::string> F2D::convert(std::string_view syllable) const {
  std::string s;
  icu::UnicodeString::fromUTF8(icu::StringPiece(syllable.data(), static_cast<int32_t>(syllable.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(s);
  bool complete = false;
  size_t two = prefixBytes(s, 2, &complete);
  if (complete && shengmu().count(std::string_view(s).substr(0, two))) return {s.substr(0, two), s.substr(two)};
  size_t one = prefixBytes(s, 1, &complete);
  if (complete && shengmu().count(std::string_view(s).substr(0, one))) return {s.substr(0, one), s.substr(one)};
  return {"", s};
}

std::string F2D::syllableCode(std::string_view syllable) const {
  if (hasDecimalDigit(syllable)) return "";
  if (auto special = specialR_.find(std::string(syllable)); special != specialR_.end()) return special->second;
  const auto [initial, final] = convert(syllable);
  const auto initialKey = shengR_.find(initial);
  const auto finalKey = yunR_.find(final);
  if (initialKey != shengR_.end() && finalKey != yunR_.end()) return initialKey->second + finalKey->second;
  return std::string(syllable);
}

}  // namespace zanvo::tables
