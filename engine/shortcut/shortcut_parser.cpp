/*
 * Turns one boot-button line into a list of commands for the host to run in order. The parser
 * first tries the forms that must be the whole line, a selection word or the wildcard, and these
 * leave the composition in place. Any other line starts by committing or dropping the composition
 * and is then plain text, a link, or a mix of text and macro words read from left to right.
 * Nothing is carried out here: the context is only asked for counts, lengths and whether a
 * composition is pending.
 */
#include "engine/shortcut/shortcut_parser.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "engine/constant/value_hash.h"

namespace zanvo {
namespace {

using C = ShortcutCommand;

// `make` is a plain function pointer, so the table's lambdas must not capture; what they need from
// the host comes in through the context.
struct MacroWord {
  std::string_view word;
  C (*make)(const ShortcutContext& context);
};

// The lowest int32_t has no positive counterpart, so it maps to the highest value, 2147483647,
// instead of overflowing.
int32_t negated(int32_t n) { return n == std::numeric_limits<int32_t>::min() ? -(n + 1) : -n; }

// The words that may stand anywhere in a line. No word is a prefix of
// another, so the first match at the front of a text is the only one.
constexpr std::array<MacroWord, 40> kMacroWords = {{
    {"#光标左移", [](const ShortcutContext&) -> C { return C::MoveCursor{-1}; }},
    {"#光标右移", [](const ShortcutContext&) -> C { return C::MoveCursor{1}; }},
    {"#行首",
     [](const ShortcutContext& context) -> C {
       // Twelve characters before the caret give an offset of -12. A host that cannot tell gets a
       // move by 0, so the word is still consumed and not inserted as text.
       return C::MoveCursor{negated(context.getTextBeforeCursorLength().value_or(0))};
     }},
    {"#行尾",
     [](const ShortcutContext& context) -> C {
       return C::MoveCursor{context.getTextAfterCursorLength().value_or(0)};
     }},
    {"#上次上屏", [](const ShortcutContext&) -> C { return C::InsertLastInput{}; }},
    {"#撤销上屏", [](const ShortcutContext&) -> C { return C::DeleteLastInput{}; }},
    {"#软回车", [](const ShortcutContext&) -> C { return C::InsertText{"\r"}; }},
    {"#硬回车", [](const ShortcutContext&) -> C { return C::InsertText{"\n"}; }},
    {"#粘贴", [](const ShortcutContext&) -> C { return C::Paste{}; }},
    {"#退格",
     [](const ShortcutContext&) -> C {
       // One character, after a wait of 100 milliseconds.
       return C::DelayedDelete{1, 100};
     }},
    {"#空格上屏", [](const ShortcutContext&) -> C { return C::SetFourCodeMode{0}; }},
    {"#四码上屏", [](const ShortcutContext&) -> C { return C::SetFourCodeMode{1}; }},
    {"#顶字上屏", [](const ShortcutContext&) -> C { return C::SetFourCodeMode{2}; }},
    {"#空码顶字上屏", [](const ShortcutContext&) -> C { return C::SetFourCodeMode{3}; }},
    {"#空码直接上屏", [](const ShortcutContext&) -> C { return C::SetFourCodeMode{4}; }},
    {"#声音", [](const ShortcutContext&) -> C { return C::ToggleClickSound{}; }},
    {"#振动", [](const ShortcutContext&) -> C { return C::ToggleClickVibrate{}; }},
    {"#繁简切换", [](const ShortcutContext&) -> C { return C::ToggleS2T{}; }},
    {"#中英切换", [](const ShortcutContext&) -> C { return C::ToggleEnglishMode{}; }},
    {"#全拼", [](const ShortcutContext&) -> C { return C::EnableQuanpin{}; }},
    {"#符号映射", [](const ShortcutContext&) -> C { return C::SetPuncMode{0}; }},
    {"#符号全角", [](const ShortcutContext&) -> C { return C::SetPuncMode{1}; }},
    {"#符号半角", [](const ShortcutContext&) -> C { return C::SetPuncMode{2}; }},
    {"#符号库", [](const ShortcutContext&) -> C { return C::OpenPuncPanel{}; }},
    {"#表情库", [](const ShortcutContext&) -> C { return C::OpenEmojiPanel{}; }},
    {"#下一键盘", [](const ShortcutContext&) -> C { return C::NextKeyboard{}; }},
    {"#浮动键盘", [](const ShortcutContext&) -> C { return C::ToggleFloatingKeyboard{}; }},
    {"#颜文字", [](const ShortcutContext&) -> C { return C::OpenKaomojiPanel{}; }},
    {"#快捷短语", [](const ShortcutContext&) -> C { return C::OpenPhrasePanel{}; }},
    {"#便签", [](const ShortcutContext&) -> C { return C::ToggleNoteMode{}; }},
    {"#隐私模式", [](const ShortcutContext&) -> C { return C::TogglePrivacyMode{}; }},
    {"#字数统计", [](const ShortcutContext&) -> C { return C::OpenKeyLoggerPanel{}; }},
    {"#数据管理", [](const ShortcutContext&) -> C { return C::OpenDataManagePanel{}; }},
    {"#大团结", [](const ShortcutContext&) -> C { return C::OpenBigUnionPanel{}; }},
    {"#兼容1", [](const ShortcutContext&) -> C { return C::ToggleCompatibilityMode{}; }},
    {"#问答", [](const ShortcutContext&) -> C { return C::OpenEditorTab{0}; }},
    {"#分词", [](const ShortcutContext&) -> C { return C::OpenEditorTab{1}; }},
    {"#剪切板", [](const ShortcutContext&) -> C { return C::OpenEditorTab{2}; }},
    {"#小字典", [](const ShortcutContext&) -> C { return C::OpenEditorTab{3}; }},
    {"#快捷设置", [](const ShortcutContext&) -> C { return C::OpenEditorTab{4}; }},
}};

// A selection word is "#", one of 一…十首次, then 选: three UTF-16 units, so a
// line is a selection word exactly when it equals one of these.
constexpr std::array<std::pair<std::string_view, int32_t>, 12> kSelectIndex = {{
    {"#首选", 0},
    {"#次选", 1},
    {"#一选", 0},
    {"#二选", 1},
    {"#三选", 2},
    {"#四选", 3},
    {"#五选", 4},
    {"#六选", 5},
    {"#七选", 6},
    {"#八选", 7},
    {"#九选", 8},
    {"#十选", 9},
}};

// Must be the whole line, whereas the link word below only has to start it.
constexpr std::string_view kWildcard = "#通配";
constexpr std::string_view kLink = "#链接";

// Compares the whole line, so a selection word with anything around it does not select. "#首选x"
// goes on to the macro loop and, matching no word there, is inserted as text.
std::optional<int32_t> selectIndex(std::string_view line) {
  for (const auto& [word, index] : kSelectIndex) {
    if (line == word) return index;
  }
  return std::nullopt;
}

// Returns a pointer into the static table, or null when the text starts with no known word.
const MacroWord* macroAtStart(std::string_view text) {
  for (const MacroWord& m : kMacroWords) {
    if (text.starts_with(m.word)) return &m;
  }
  return nullptr;
}

// Decodes the UTF-8 sequence at s[i]. A malformed byte decodes alone as
// U+FFFD, which is no white space.
size_t decodeAt(std::string_view s, size_t i, char32_t* cp) {
  // Reads s[i] unchecked, so the caller must keep i below the size.
  unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t len = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  // Covers a stray continuation byte as well as a sequence cut off by the end of the text.
  if (len == 0 || i + len > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  // Keeps only the payload bits of the lead byte: for three bytes the mask is 0x0F. The bytes E3
  // 80 80 start as 3 and end as U+3000 after two shifts by six.
  char32_t c = len == 1 ? lead : lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded again as a
      // possible lead.
      return 1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  *cp = c;
  return len;
}

bool isWhitespace(char32_t c) {
  // Includes the no-break spaces U+00A0 and U+202F, the separators U+001C to U+001F and the
  // ideographic space U+3000.
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Finds the first and last characters that are not white space in one forward pass. The result is
// a view into `s`, so it must be copied if it is to outlive that text.
std::string_view trimWhitespace(std::string_view s) {
  // The size stands for "none found yet". A blank text leaves begin at the size and end at 0, and
  // the last line then returns an empty view.
  size_t begin = s.size();
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t len = decodeAt(s, i, &cp);
    if (!isWhitespace(cp)) {
      if (begin == s.size()) begin = i;
      // Moves on with each visible character, so inner spaces stay: " a b " ends with begin 1 and
      // end 4, giving "a b".
      end = i + len;
    }
    i += len;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::string ShortcutParser::ParseResult::toString() const {
  std::vector<std::string> texts;
  texts.reserve(commands.size());
  for (const ShortcutCommand& c : commands) texts.push_back(c.toString());
  return "ParseResult(commands=" + listText(texts) + ", handled=" + (handled ? "true" : "false") +
         ")";
}

int32_t ShortcutParser::ParseResult::hashCode() const {
  uint32_t list = static_cast<uint32_t>(
      hashList(commands, [](const ShortcutCommand& c) { return c.hashCode(); }));
  // The two flag values add different constants, so results with equal lists but different flags
  // never share a hash.
  return static_cast<int32_t>(31u * list + (handled ? 1231u : 1237u));
}

// Reads the context while parsing, before the host has run any command, so caret lengths do not
// reflect text inserted earlier in the same line.
ShortcutParser::ParseResult ShortcutParser::parse(std::string_view bootLine,
                                                  const ShortcutContext& context,
                                                  bool isPrefix) const {
  ParseResult result;
  // The only path that leaves `handled` false.
  if (bootLine.empty()) return result;
  result.handled = true;
  std::vector<ShortcutCommand>& out = result.commands;

  if (std::optional<int32_t> index = selectIndex(bootLine)) {
    // "#三选" has index 2 and needs at least three candidates and a pending composition. Otherwise
    // the line is still handled but yields no commands, so the word is not typed out and the
    // composition stays.
    if (*index < context.getCandidateCount() && context.hasBuffer()) {
      out.push_back(C::SelectCandidate{*index});
    }
    return result;
  }
  // Comes before the clearing step because the wildcard extends the composition.
  if (bootLine == kWildcard) {
    out.push_back(C::AppendToBuffer{"_"});
    return result;
  }

  // Must precede the clear, which would otherwise leave nothing to commit. With `isPrefix` the
  // pending composition is dropped without being committed.
  if (context.hasBuffer() && !isPrefix) out.push_back(C::CommitBufferOrFirstCandidate{});
  out.push_back(C::ClearBuffer{});

  if (bootLine.find('#') == std::string_view::npos) {
    out.push_back(C::InsertText{std::string(bootLine)});
    return result;
  }
  // Checked before the split because a link may contain "#" itself: "#链接 a#b" gives the url "a#b".
  // Later in a line the link word is ordinary text.
  if (bootLine.starts_with(kLink)) {
    out.push_back(C::OpenUrl{std::string(trimWhitespace(bootLine.substr(kLink.size())))});
    return result;
  }

  // "#" is ASCII and never part of a multi-byte sequence, so byte positions
  // split the line exactly where UTF-16 positions would.
  std::string_view rest = bootLine;
  // Each pass removes at least one byte from the front or leaves the loop. "你#粘贴#x" becomes
  // InsertText 你, Paste, InsertText "#x".
  while (!rest.empty()) {
    size_t hash = rest.find('#');
    if (hash == std::string_view::npos) {
      out.push_back(C::InsertText{std::string(rest)});
      break;
    }
    if (hash > 0) {
      out.push_back(C::InsertText{std::string(rest.substr(0, hash))});
      // From here on `rest` starts with "#", which the macro lookup and the search from position 1
      // rely on.
      rest.remove_prefix(hash);
    }
    if (const MacroWord* m = macroAtStart(rest)) {
      out.push_back(m->make(context));
      rest.remove_prefix(m->word.size());
      continue;
    }
    // Starts past the current "#"; finding that one again would give 0 and the loop would never
    // advance.
    size_t next = rest.find('#', 1);
    if (next == std::string_view::npos) {
      out.push_back(C::InsertText{std::string(rest)});
      break;
    }
    // An unknown word is kept as text up to the next "#", which may begin a real macro: "##粘贴"
    // inserts "#" and then pastes. Neighbouring pieces of text stay separate commands.
    out.push_back(C::InsertText{std::string(rest.substr(0, next))});
    rest.remove_prefix(next);
  }
  return result;
}

}  // namespace zanvo
