// Boot keys and boot lines. ";" (or "'") and then a key look the key up in
// the boot-button map ("'" looks up the key followed by "⇣"); the line found
// is inserted as text or, when it holds macros, parsed into commands. The
// boot key typed twice is punctuation.
//
// A parsed line's commands run later, on the main queue, and before any key
// typed after the line (BootLineRun).
#include <cstdio>
#include <memory>

#include "ZanvoMac3/controller/boot_line_run.h"
#include "ZanvoMac3/controller/mac_shortcut_context.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/shortcut/datetime_macro.h"

namespace zanvo {
namespace {

constexpr std::string_view kPrefixLines = "prefix-";
constexpr std::string_view kSwipeMark = "⇣";
// Context lines match at most this many characters before the caret.
constexpr size_t kContextCharacters = 10;

// The line of a context map whose key ends the text before the caret, the
// longest such key first.
std::optional<std::string> contextLine(const PlistDict& lines, std::string_view before) {
  const auto characters = splitCharacters(before);
  const size_t longest = std::min(characters.size(), kContextCharacters);
  for (size_t length = longest; length >= 1; --length) {
    const auto& from = characters[characters.size() - length];
    const std::string suffix(before.substr(static_cast<size_t>(from.data() - before.data())));
    if (auto it = lines.find(suffix); it != lines.end()) {
      if (const std::string* line = it->second.string(); line && !line->empty()) return *line;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ZanvoController::processInputKey(const std::string& key) {
  const ConfigManager& config = this->config();
  ZanvoIMEngine& engine = this->engine();
  const bool swipe = engine.inputBuffer().starts_with('\'');

  auto endComposition = [&] {
    engine.cleanCache();
    appendInput("", false);
    setSelectedCandidateText("");
  };

  if (key == ";" || key == "'") {
    std::string out = key;
    auto alternateQuote = [&] { out = quoteCloses("‘", "’") ? "’" : "‘"; };
    switch (config.puncStyle()) {
      case 2:
        break;
      case 1:
        if (key == ";") {
          out = "；";
        } else {
          alternateQuote();
        }
        break;
      default: {
        const StringMap map = punctuationMap(config);
        if (auto it = map.find(key); it != map.end()) out = it->second;
        if (out == "‘") alternateQuote();
        break;
      }
    }
    clientInsertText(out);
    endComposition();
    return true;
  }

  std::string lookup = asciiLower(key);
  if (swipe) lookup += kSwipeMark;
  const auto map = config.shortCutInputDic();
  if (!map) return false;

  if (auto it = map->find(std::string(kPrefixLines) + lookup); it != map->end()) {
    const PlistDict* lines = it->second.dict();
    if (lines && !lines->empty()) {
      const std::optional<std::string> before = clientTextBeforeCursor();
      if (before && !before->empty()) {
        if (std::optional<std::string> line = contextLine(*lines, *before)) {
          endComposition();
          runBootLine(*line, true);
          return true;
        }
      }
    }
  }

  if (auto it = map->find(lookup); it != map->end()) {
    const std::string* text = it->second.string();
    const std::string line = text ? *text : std::string();
    endComposition();
    runBootLine(line, false);
    return true;
  }
  return false;
}

void ZanvoController::runBootLine(const std::string& text, bool isPrefix) {
  const std::string expanded = withDatetimeMacro(text);
  const ImClient* c = client();
  const std::string program = c ? c->programName() : std::string();
  if (noMacroPrograms().contains(program)) {
    clientInsertText(expanded);
    return;
  }
  if (!program.empty() && expanded.find('#') == std::string::npos && !isPrefix) {
    clientInsertText(expanded);
    return;
  }
  MacShortcutContext context(engine());
  ShortcutParser::ParseResult result = ShortcutParser().parse(expanded, context, isPrefix);
  if (!result.handled) {
    clientInsertText(expanded);
    return;
  }
  if (!context_.executorFactory) {
    std::fprintf(stderr, "boot line not run: no command executor\n");
    return;
  }
  std::shared_ptr<ShortcutExecutor> executor = context_.executorFactory(weakSelf<ZanvoController>());
  if (!executor) return;
  bootLine_ = BootLineRun::start(std::move(executor), std::move(result),
                                 [weak = weakSelf<ZanvoController>()] {
                                   auto self = weak.lock();
                                   if (self && self->bootLine_ && self->bootLine_->ended()) self->releaseKeysAfterLine();
                                 },
                                 [weak = weakSelf<ZanvoController>()] {
                                   auto self = weak.lock();
                                   ImClient* c = self ? self->client() : nullptr;
                                   return c && c->sentKeysPending();
                                 });
}

void ZanvoController::sentKeysArrived() {
  if (bootLine_) bootLine_->keysArrived();
}

}  // namespace zanvo
