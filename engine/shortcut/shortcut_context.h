// ShortcutContext: what the macro parser may ask the host about its state.
// The host implements it and hands it to one parse call; the parser calls it
// synchronously on the caller's thread and keeps no reference afterwards.
#ifndef ZANVO_ENGINE_SHORTCUT_SHORTCUT_CONTEXT_H_
#define ZANVO_ENGINE_SHORTCUT_SHORTCUT_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace zanvo {

class ShortcutContext {
 public:
  virtual ~ShortcutContext() = default;

  // Number of candidates the host currently offers.
  virtual int32_t getCandidateCount() const = 0;
  // True while a composition is pending.
  virtual bool hasBuffer() const = 0;
  // The pending composition text.
  virtual std::string getBufferContent() const = 0;
  // Characters before / after the caret, in the host's own units; absent when
  // the host cannot tell.
  virtual std::optional<int32_t> getTextBeforeCursorLength() const = 0;
  virtual std::optional<int32_t> getTextAfterCursorLength() const = 0;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SHORTCUT_SHORTCUT_CONTEXT_H_
