/*
 * Rewrites text in another script: OpenCC converts by a numbered kind, and one further kind
 * replaces graphemes from a table. OutputScriptConverter chooses between the two and holds on to
 * the OpenCC converter for reuse. When a conversion cannot be loaded or a grapheme is not in the
 * table, the text stays as it was.
 */
#include "ZanvoMac3/core/output_script.h"

#include <opencc/SimpleConverter.hpp>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

// OpenCC's own configuration of each kind; OpenCC finds them in its data
// folder.
const char* openccConfig(int32_t kind) {
  switch (kind) {
    case 0: return "s2tw.json";
    case 1: return "s2hk.json";
    case 2: return "t2s.json";
    case 3: return "s2t.json";
    case 5: return "s2twp.json";
    // 4 passes isKnownKind but has no configuration here, so makeOpenccConversion gives null for
    // it.
    default: return nullptr;
  }
}

class OpenccConversion : public ScriptConversion {
 public:
  explicit OpenccConversion(const char* config) : converter_(config) {}
  std::string convert(const std::string& text) override { return converter_.Convert(text); }

 private:
  opencc::SimpleConverter converter_;
};

bool isKnownKind(int32_t kind) { return kind >= 0 && kind <= 5; }

}  // namespace

std::unique_ptr<ScriptConversion> makeOpenccConversion(int32_t kind) {
  const char* config = openccConfig(kind);
  if (!config) return nullptr;
  // SimpleConverter loads its configuration in the constructor and throws when that fails; null
  // tells the caller to go without.
  try {
    return std::make_unique<OpenccConversion>(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "OpenCC %s cannot be loaded: %s\n", config, e.what());
    return nullptr;
  }
}

const MartianTable& shippedMartianTable() {
  // Built once, at the first call, and never freed, so the reference stays valid until the process
  // ends. Values that are not strings are left out.
  static const MartianTable* table = [] {
    auto* t = new MartianTable;
    for (auto& [key, value] : getPlistTool()->readPlistDictFromBundle(PlistNames::kJt2hx)) {
      if (const std::string* text = value.string()) t->emplace(key, *text);
    }
    if (t->empty()) std::fprintf(stderr, "%s is missing or empty: no Martian script\n", PlistNames::kJt2hx);
    return t;
  }();
  return *table;
}

std::string toMartianScript(const std::string& text, const MartianTable& table) {
  if (table.empty() || text.empty()) return text;
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> graphemes(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return text;
  graphemes->setText(units);
  std::string out;
  out.reserve(text.size());
  int32_t start = graphemes->first();
  // Boundaries count UTF-16 units: for 𠮷好 they are 0, 2, 3, so the first lookup gets the whole
  // surrogate pair. A base letter with its combining marks is likewise one key.
  for (int32_t end = graphemes->next(); end != icu::BreakIterator::DONE; start = end, end = graphemes->next()) {
    std::string grapheme;
    units.tempSubStringBetween(start, end).toUTF8String(grapheme);
    auto it = table.find(grapheme);
    out += it == table.end() ? grapheme : it->second;
  }
  return out;
}

OutputScriptConverter::OutputScriptConverter(ConversionFactory factory, MartianSource martian)
    : factory_(std::move(factory)), martian_(std::move(martian)) {}

std::string OutputScriptConverter::convert(const std::string& text, bool s2t, int32_t s2tType) {
  if (!s2t || !isKnownKind(s2tType)) return text;
  if (s2tType == kMartianKind) return toMartianScript(text, martian_());
  if (const std::string* cached = cache_.find(text)) return *cached;
  // A new kind replaces the converter; a null one is requested again by the next call that gets
  // here, so a failed load is retried.
  if (s2tType != kind_ || !converter_) {
    kind_ = s2tType;
    converter_ = factory_(s2tType);
  }
  if (!converter_) return text;
  std::string result = converter_->convert(text);
  cache_.put(text, result);
  return result;
}

}  // namespace zanvo
