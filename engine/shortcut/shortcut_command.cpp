/*
 * Gives each command its name, text form and hash. The name comes from a table indexed by the
 * variant's position; the text and the hash each try the members that have fields one by one and
 * fall back to the name for the rest. A new member therefore needs a name at the matching position
 * in the table, and a branch in both methods if it has fields.
 */
#include "engine/shortcut/shortcut_command.h"

#include <array>

#include "engine/constant/value_hash.h"

namespace zanvo {
namespace {

using C = ShortcutCommand;

// Indexed by the member's position in ShortcutCommand::Member.
constexpr std::array<std::string_view, std::variant_size_v<C::Member>> kNames = {
    "InsertText",
    "Delete",
    "DeleteLastInput",
    "InsertLastInput",
    "MoveCursor",
    "SelectCandidate",
    "CommitBufferOrFirstCandidate",
    "AppendToBuffer",
    "ClearBuffer",
    "SetFourCodeMode",
    "ToggleClickSound",
    "ToggleClickVibrate",
    "ToggleS2T",
    "ToggleEnglishMode",
    "EnableQuanpin",
    "SetPuncMode",
    "OpenPuncPanel",
    "OpenEmojiPanel",
    "NextKeyboard",
    "ToggleFloatingKeyboard",
    "OpenKaomojiPanel",
    "OpenPhrasePanel",
    "ToggleNoteMode",
    "TogglePrivacyMode",
    "OpenKeyLoggerPanel",
    "OpenDataManagePanel",
    "OpenBigUnionPanel",
    "OpenEditorTab",
    "ToggleCompatibilityMode",
    "OpenUrl",
    "Paste",
    "DelayedDelete",
    "Unsupported",
    "NoOp",
};

std::string field(std::string_view name, std::string_view key, std::string_view value) {
  std::string out(name);
  out += '(';
  out += key;
  out += '=';
  out += value;
  out += ')';
  return out;
}

// Takes 64 bits so that the 32-bit fields widen without loss.
std::string field(std::string_view name, std::string_view key, int64_t value) {
  return field(name, key, std::to_string(value));
}

}  // namespace

// The index and the table line up only by order, so moving a member in the variant means moving
// its name too.
std::string_view ShortcutCommand::name() const { return kNames[member_.index()]; }

std::string ShortcutCommand::toString() const {
  std::string_view n = name();
  if (auto* m = as<InsertText>()) return field(n, "text", m->text);
  if (auto* m = as<Delete>()) return field(n, "count", m->count);
  if (auto* m = as<MoveCursor>()) return field(n, "offset", m->offset);
  if (auto* m = as<SelectCandidate>()) return field(n, "index", m->index);
  if (auto* m = as<AppendToBuffer>()) return field(n, "char", m->char_);
  if (auto* m = as<SetFourCodeMode>()) return field(n, "mode", m->mode);
  if (auto* m = as<SetPuncMode>()) return field(n, "mode", m->mode);
  if (auto* m = as<OpenEditorTab>()) return field(n, "tabIndex", m->tabIndex);
  if (auto* m = as<OpenUrl>()) return field(n, "url", m->url);
  if (auto* m = as<Unsupported>()) return field(n, "macroName", m->macroName);
  // Two fields do not fit the one-field helper, so this form is put together by hand.
  if (auto* m = as<DelayedDelete>()) {
    return "DelayedDelete(count=" + std::to_string(m->count) +
           ", delayMs=" + std::to_string(m->delayMs) + ")";
  }
  return std::string(n);
}

// The member's type is not mixed in when it has fields, so unequal commands can share a hash:
// SetPuncMode{1} and SetFourCodeMode{1} both give 1. Equality still tells them apart.
int32_t ShortcutCommand::hashCode() const {
  if (auto* m = as<InsertText>()) return hashText(std::string_view(m->text));
  if (auto* m = as<Delete>()) return m->count;
  if (auto* m = as<MoveCursor>()) return m->offset;
  if (auto* m = as<SelectCandidate>()) return m->index;
  if (auto* m = as<AppendToBuffer>()) return hashText(std::string_view(m->char_));
  if (auto* m = as<SetFourCodeMode>()) return m->mode;
  if (auto* m = as<SetPuncMode>()) return m->mode;
  if (auto* m = as<OpenEditorTab>()) return m->tabIndex;
  if (auto* m = as<OpenUrl>()) return hashText(std::string_view(m->url));
  if (auto* m = as<Unsupported>()) return hashText(std::string_view(m->macroName));
  if (auto* m = as<DelayedDelete>()) {
    // Made unsigned so that the shift brings in zeros for a negative delay as well.
    uint64_t d = static_cast<uint64_t>(m->delayMs);
    uint32_t folded = static_cast<uint32_t>(d) ^ static_cast<uint32_t>(d >> 32);
    // Unsigned arithmetic wraps on overflow, where signed would be undefined. A count of 1 and a
    // delay of 100 give 31 + 100 = 131.
    return static_cast<int32_t>(31u * static_cast<uint32_t>(m->count) + folded);
  }
  // A member without fields: one hash per member, stable across runs.
  return hashText(name());
}

}  // namespace zanvo
