#include "cloud/server/log_line.h"

#include <mutex>

namespace zanvo {

namespace {

// One for every stream: the server's log and what the store writes go to
// the same standard error.
std::mutex& logMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

void writeLogLine(std::ostream& out, std::string line) {
  line += '\n';
  std::lock_guard lock(logMutex());
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

}  // namespace zanvo
