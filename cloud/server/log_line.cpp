#include "cloud/server/log_line.h"

#include <ctime>
#include <sstream>

#include "base/mutex.h"

namespace zanvo {

namespace {

// One for every stream: the server's log and what the store writes go to
// the same standard error.
Mutex& logMutex() {
  static Mutex mu;
  return mu;
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

void writeLogLine(std::ostream& out, std::string line) {
  // What the database says may span lines: an entry stays on one.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::string flat;
  flat.reserve(line.size() + 1);
  for (const char c : line) {
    if (c == '\n') flat += "\\n";
    else if (c == '\r') flat += "\\r";
    else if (c == '\t') flat += ' ';
    else flat += c;
  }
  line = std::move(flat);
  line += '\n';
  MutexLock lock(logMutex());
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

std::string requestLogLine(const std::string& peer, const std::string& method, const std::string& path, int status,
                           const std::string& caller, int64_t millis) {
  std::ostringstream line;
  line << utcNow() << ' ' << peer << ' ' << method << ' ' << (path.empty() ? "-" : path) << ' ' << status << ' '
       << (caller.empty() ? "-" : caller) << ' ' << millis << "ms";
  return line.str();
}

}  // namespace zanvo
