// One-line diagnostic traces on standard output, for the classes with a
// DEBUG_MODE switch. Traces may print what the user typed, so every switch is
// off unless a developer turns it on.
//
// Thread-safety: each line goes out in one locked write, so lines of
// concurrent callers do not interleave.
#ifndef ZANVO_ENGINE_UTILS_DEBUG_TRACE_H_
#define ZANVO_ENGINE_UTILS_DEBUG_TRACE_H_

#include <string_view>

namespace zanvo {

// Writes `line` and a newline to standard output and flushes it.
void writeTraceLine(std::string_view line);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_DEBUG_TRACE_H_
