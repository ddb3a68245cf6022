// ShortcutCommand: the closed family of editor commands that a boot-button
// line turns into. The engine only builds them; the host carries them out in
// order and tells the members apart by type (std::visit or is<T>()/as<T>()).
//
// Members with fields are value records: field-wise equality, hash and the
// text form "Name(field=value, ...)". Members without fields are empty
// structs, so every instance of one is equal to every other: they behave as
// one shared instance and print as their bare name.
//
// Thread-safety: commands are immutable values; build them on one thread and
// run them on another freely.
#ifndef ZANVO_ENGINE_SHORTCUT_SHORTCUT_COMMAND_H_
#define ZANVO_ENGINE_SHORTCUT_SHORTCUT_COMMAND_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zanvo {

class ShortcutCommand {
 public:
  // Insert `text` at the caret.
  struct InsertText {
    std::string text;
    bool operator==(const InsertText&) const = default;
  };
  // Delete `count` characters before the caret.
  struct Delete {
    int32_t count = 0;
    bool operator==(const Delete&) const = default;
  };
  // Remove the text committed last, then forget it.
  struct DeleteLastInput {
    bool operator==(const DeleteLastInput&) const = default;
  };
  // Insert the text committed last once more.
  struct InsertLastInput {
    bool operator==(const InsertLastInput&) const = default;
  };
  // Move the caret by `offset` characters; negative moves towards the start.
  struct MoveCursor {
    int32_t offset = 0;
    bool operator==(const MoveCursor&) const = default;
  };
  // Commit the candidate at zero-based `index`.
  struct SelectCandidate {
    int32_t index = 0;
    bool operator==(const SelectCandidate&) const = default;
  };
  // Commit the pending composition: its first candidate, else its text.
  struct CommitBufferOrFirstCandidate {
    bool operator==(const CommitBufferOrFirstCandidate&) const = default;
  };
  // Append `char_` (printed as "char") to the composition and look up again.
  struct AppendToBuffer {
    std::string char_;
    bool operator==(const AppendToBuffer&) const = default;
  };
  struct ClearBuffer {
    bool operator==(const ClearBuffer&) const = default;
  };
  // Four-code commit mode, 0 to 4.
  struct SetFourCodeMode {
    int32_t mode = 0;
    bool operator==(const SetFourCodeMode&) const = default;
  };
  struct ToggleClickSound {
    bool operator==(const ToggleClickSound&) const = default;
  };
  struct ToggleClickVibrate {
    bool operator==(const ToggleClickVibrate&) const = default;
  };
  struct ToggleS2T {
    bool operator==(const ToggleS2T&) const = default;
  };
  struct ToggleEnglishMode {
    bool operator==(const ToggleEnglishMode&) const = default;
  };
  struct EnableQuanpin {
    bool operator==(const EnableQuanpin&) const = default;
  };
  // Punctuation mode, 0 to 2.
  struct SetPuncMode {
    int32_t mode = 0;
    bool operator==(const SetPuncMode&) const = default;
  };
  struct OpenPuncPanel {
    bool operator==(const OpenPuncPanel&) const = default;
  };
  struct OpenEmojiPanel {
    bool operator==(const OpenEmojiPanel&) const = default;
  };
  struct NextKeyboard {
    bool operator==(const NextKeyboard&) const = default;
  };
  struct ToggleFloatingKeyboard {
    bool operator==(const ToggleFloatingKeyboard&) const = default;
  };
  struct OpenKaomojiPanel {
    bool operator==(const OpenKaomojiPanel&) const = default;
  };
  struct OpenPhrasePanel {
    bool operator==(const OpenPhrasePanel&) const = default;
  };
  struct ToggleNoteMode {
    bool operator==(const ToggleNoteMode&) const = default;
  };
  struct TogglePrivacyMode {
    bool operator==(const TogglePrivacyMode&) const = default;
  };
  struct OpenKeyLoggerPanel {
    bool operator==(const OpenKeyLoggerPanel&) const = default;
  };
  struct OpenDataManagePanel {
    bool operator==(const OpenDataManagePanel&) const = default;
  };
  struct OpenBigUnionPanel {
    bool operator==(const OpenBigUnionPanel&) const = default;
  };
  // Open the editor on a tab, 0 to 4.
  struct OpenEditorTab {
    int32_t tabIndex = 0;
    bool operator==(const OpenEditorTab&) const = default;
  };
  struct ToggleCompatibilityMode {
    bool operator==(const ToggleCompatibilityMode&) const = default;
  };
  // The url comes from the user's own line; deciding to open it is the host's.
  struct OpenUrl {
    std::string url;
    bool operator==(const OpenUrl&) const = default;
  };
  // Insert the clipboard's text.
  struct Paste {
    bool operator==(const Paste&) const = default;
  };
  // Wait `delayMs` milliseconds, then delete `count` characters before the caret.
  struct DelayedDelete {
    int32_t count = 0;
    int64_t delayMs = 0;
    bool operator==(const DelayedDelete&) const = default;
  };
  // A macro the host cannot carry out.
  struct Unsupported {
    std::string macroName;
    bool operator==(const Unsupported&) const = default;
  };
  struct NoOp {
    bool operator==(const NoOp&) const = default;
  };

  // The members in declaration order; index() follows it.
  using Member = std::variant<
      InsertText, Delete, DeleteLastInput, InsertLastInput, MoveCursor, SelectCandidate,
      CommitBufferOrFirstCandidate, AppendToBuffer, ClearBuffer, SetFourCodeMode, ToggleClickSound,
      ToggleClickVibrate, ToggleS2T, ToggleEnglishMode, EnableQuanpin, SetPuncMode, OpenPuncPanel,
      OpenEmojiPanel, NextKeyboard, ToggleFloatingKeyboard, OpenKaomojiPanel, OpenPhrasePanel,
      ToggleNoteMode, TogglePrivacyMode, OpenKeyLoggerPanel, OpenDataManagePanel, OpenBigUnionPanel,
      OpenEditorTab, ToggleCompatibilityMode, OpenUrl, Paste, DelayedDelete, Unsupported, NoOp>;

  // Implicit, so that a member can stand wherever a command is expected:
  // commands.push_back(ShortcutCommand::Paste{}).
  template <typename T>
  requires std::is_constructible_v<Member, T&&> ShortcutCommand(T&& member)
      : member_(std::forward<T>(member)) {}  // NOLINT

  const Member& member() const { return member_; }
  size_t index() const { return member_.index(); }

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(member_);
  }
  // The member as T, or nullptr when the command is another member.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&member_);
  }

  // The member's name, such as "ClearBuffer" or "DelayedDelete".
  std::string_view name() const;
  // "DelayedDelete(count=1, delayMs=100)"; a member without fields prints as
  // its name.
  std::string toString() const;
  int32_t hashCode() const;

  bool operator==(const ShortcutCommand& other) const = default;

 private:
  Member member_;
};

}  // namespace zanvo

template <>
struct std::hash<zanvo::ShortcutCommand> {
  size_t operator()(const zanvo::ShortcutCommand& command) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(command.hashCode()));
  }
};

#endif  // ZANVO_ENGINE_SHORTCUT_SHORTCUT_COMMAND_H_
