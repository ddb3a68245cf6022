// ShortcutParser: turns one boot-button line into the editor commands the
// host runs in order.
//
// Line syntax:
//   - the whole line one of the selection words "#首选", "#次选", "#一选" ...
//     "#十选": select that candidate when it exists and a composition is
//     pending, otherwise do nothing;
//   - the whole line "#通配": append "_" to the composition;
//   - any other non-empty line first commits the pending composition (unless
//     the line came from a prefix button) and clears it, then:
//       - a line starting with "#链接" opens the rest of the line, trimmed,
//         as a URL (macro words in it are part of the URL);
//       - otherwise text and macro words ("#退格", "#光标左移", ...) run left
//         to right; a "#" that starts no macro word is text up to the next "#".
//
// Nothing here runs or opens anything: parse only returns commands, and
// every string parses.
//
// Thread-safety: the parser has no mutable state; parse may run on several
// threads at once.
#ifndef ZANVO_ENGINE_SHORTCUT_SHORTCUT_PARSER_H_
#define ZANVO_ENGINE_SHORTCUT_SHORTCUT_PARSER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/shortcut/shortcut_command.h"
#include "engine/shortcut/shortcut_context.h"

namespace zanvo {

class ShortcutParser {
 public:
  struct ParseResult {
    // In the order the host must carry them out.
    std::vector<ShortcutCommand> commands;
    // True: run `commands` instead of inserting the line as text. False only
    // for the empty line.
    bool handled = false;

    bool operator==(const ParseResult&) const = default;
    // "ParseResult(commands=[ClearBuffer, InsertText(text=a)], handled=true)"
    std::string toString() const;
    int32_t hashCode() const;
  };

  ShortcutParser() = default;

  // `isPrefix`: the line belongs to a prefix button, triggered by text already
  // before the caret, so the pending composition is not committed first.
  ParseResult parse(std::string_view bootLine, const ShortcutContext& context, bool isPrefix) const;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SHORTCUT_SHORTCUT_PARSER_H_
