// MacShortcutContext: what the macro parser may ask about the composition
// while it parses a boot line: the engine wrapper's candidates and buffer.
// The text around the caret is never known (absent), as the clients need
// not tell.
//
// Thread-safety: main thread only, during the parse.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_CONTEXT_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_CONTEXT_H_

#include "engine/shortcut/shortcut_context.h"

namespace zanvo {

class ZanvoIMEngine;

class MacShortcutContext final : public ShortcutContext {
 public:
  // `engine` must outlive the context.
  explicit MacShortcutContext(const ZanvoIMEngine& engine) : engine_(engine) {}

  int32_t getCandidateCount() const override;
  bool hasBuffer() const override;
  std::string getBufferContent() const override;
  std::optional<int32_t> getTextBeforeCursorLength() const override { return std::nullopt; }
  std::optional<int32_t> getTextAfterCursorLength() const override { return std::nullopt; }

 private:
  const ZanvoIMEngine& engine_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_CONTEXT_H_
