// Punctuation keys, by puncStyle: 0 the punctuation map, 1 full width, 2 half
// width (typed unchanged). Digits are typed unchanged in styles 0 and 2. A
// key whose text is its own goes on to the program as the key itself, so
// that its key handlers see it as from a keyboard (typeForKey). A
// key without a character, with several, or with a control character (DEL
// included) is not handled and reaches the application, and so is a key
// typed with Control: that is the desktop's shortcut key (Ctrl+=, Ctrl+1).
//
// The double quote closes when one is open before the caret in the field's
// text, as far as the client tells it; a client that does not tell it gets
// quotes that alternate. "《" and "「" typed inside their own kind take the
// inner forms "〈" and "『". Alternating quotes and open brackets start anew
// in a field that is empty and whenever a field gains the focus: an open
// quote of the last message or of another field is not this text's.
#include <limits>
#include <map>
#include <set>

#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "engine/inputstrategy/text_characters.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {
namespace {

constexpr int32_t kMapStyle = 0;
constexpr int32_t kFullWidthStyle = 1;
constexpr int32_t kHalfWidthStyle = 2;

// The full-width style's own forms; other printable ASCII characters take
// their full-width forms U+FF01 to U+FF5E.
// The inner form of each bracket.
const std::map<std::string, std::string>& nestedForms() {
  static const std::map<std::string, std::string> table = {
      {"《", "〈"}, {"》", "〉"}, {"「", "『"}, {"」", "』"}};
  return table;
}

const std::map<std::string, std::string>& fullWidthExceptions() {
  static const std::map<std::string, std::string> table = {
      {".", "。"}, {"$", "¥"},  {"\\", "、"}, {"[", "【"}, {"\"", "“"}, {"]", "】"}, {"^", "……"},
      {"{", "「"}, {"_", "——"}, {"}", "」"},  {"<", "《"}, {" ", "　"}, {">", "》"},
  };
  return table;
}

std::optional<std::string> fullWidth(const std::string& c) {
  if (auto it = fullWidthExceptions().find(c); it != fullWidthExceptions().end()) return it->second;
  if (c.size() == 1 && c[0] > 0x20 && c[0] < 0x7F) return utf32ToUtf8(std::u32string(1, char32_t(c[0]) + 0xFEE0));
  return std::nullopt;
}

}  // namespace

bool ZanvoController::handlePunctuation(const KeyEvent& event) {
  const std::optional<std::string> key = usLayoutCharacter(event);
  if (!key || characterCount(*key) != 1) return false;
  const std::string& c = *key;
  if (static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7F) return false;
  if (event.flags() & ModifierFlag::kControl) return false;
  const ConfigManager& config = this->config();
  if (config.numberPadHalfPunc() && event.flags() == ModifierFlag::kNumericPad) return false;

  const int32_t style = config.puncStyle();
  std::optional<std::string> out;
  if (style == kFullWidthStyle) {
    out = fullWidth(c);
  } else if (style == kMapStyle) {
    const StringMap map = punctuationMap(config);
    if (auto it = map.find(c); it != map.end()) out = it->second;
  }
  if (!out) {
    if (style != kHalfWidthStyle && !isDigitCharacter(c)) return false;
    return typeForKey(event, c);
  }
  // A new message or a cleared field: no quote or bracket is open in it.
  if (clientTextIsEmpty()) {
    rightComma_ = false;
    cachedPunc_.clear();
  }
  nestedBracket(*out);
  pairedQuote(*out);
  return typeForKey(event, *out);
}

bool ZanvoController::clientTextIsEmpty() const {
  const ImClient* c = client();
  if (!c) return false;
  const TextRange selection = c->selectedRange();
  if (!selection.found()) return false;
  // The text the key's output does not replace.
  const std::optional<std::string> before = c->textInRange(TextRange{0, selection.location});
  const std::optional<std::string> after =
      c->textInRange(TextRange{selection.location + selection.length, std::numeric_limits<int64_t>::max() / 2});
  return before && after && before->empty() && after->empty();
}

bool ZanvoController::quoteCloses(std::string_view open, std::string_view close) {
  bool closes = rightComma_;
  // The field's own text knows best: a quote deleted, a click elsewhere in
  // the text, a message sent and the field emptied by the application.
  if (const ImClient* c = client()) {
    const TextRange selection = c->selectedRange();
    const std::optional<std::string> before =
        selection.found() ? c->textInRange(TextRange{0, selection.location}) : std::nullopt;
    if (before) {
      const size_t opened = before->rfind(open);
      const size_t closed = before->rfind(close);
      closes = opened != std::string::npos && (closed == std::string::npos || opened > closed);
    }
  }
  rightComma_ = !closes;
  return closes;
}

void ZanvoController::pairedQuote(std::string& text) {
  if (config().puncStyle() == kHalfWidthStyle) return;
  const bool alternates = text == "“" || (text == "‘" && config().disableBootButton());
  if (!alternates) return;
  const std::string close = text == "“" ? "”" : "’";
  if (quoteCloses(text, close)) text = close;
}

void ZanvoController::nestedBracket(std::string& text) {
  if (!config().autoNestedPunc()) return;
  auto nested = nestedForms().find(text);
  if (nested == nestedForms().end()) return;
  const std::string& inner = nested->second;
  std::set<std::string>& open = cachedPunc_;
  if (text == "《" || text == "「") {
    if (open.contains(text)) {
      open.erase(text);
      text = inner;
    } else {
      open.erase(inner);
    }
    open.insert(text);
    return;
  }
  // A closing bracket: the inner kind first.
  const std::string opening = text == "》" ? "〈" : "『";
  if (open.contains(opening)) {
    open.erase(opening);
    text = inner;
    return;
  }
  const std::string outerOpening = text == "》" ? "《" : "「";
  for (const std::string& b : {text, inner, opening, outerOpening}) open.erase(b);
}

}  // namespace zanvo
