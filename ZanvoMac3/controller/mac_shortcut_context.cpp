/*
 * Answers the macro parser's questions by reading the engine live on each call, so nothing is
 * cached between two questions.
 */
#include "ZanvoMac3/controller/mac_shortcut_context.h"

#include "ZanvoMac3/core/zanvo_im_engine.h"

namespace zanvo {

int32_t MacShortcutContext::getCandidateCount() const { return static_cast<int32_t>(engine_.candidates().size()); }

bool MacShortcutContext::hasBuffer() const { return !engine_.inputBuffer().empty(); }

std::string MacShortcutContext::getBufferContent() const { return engine_.inputBuffer(); }

}  // namespace zanvo
