/*
 * Joins the text and its newline in one buffer, so that a single fwrite() carries the whole line.
 */
#include "engine/utils/debug_trace.h"

#include <cstdio>
#include <string>

namespace zanvo {

void writeTraceLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zanvo
