/*
 * Deletes what dead writers left in a folder: it picks names that start with the prefix, parses
 * the digits after it as a process id and removes the file once no such process exists.
 */
#include "engine/utils/orphaned_files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace zanvo {

void removeOrphanedFiles(const std::filesystem::path& folder, std::string_view prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const char* first = name.data() + prefix.size();
    pid_t pid = 0;
    auto [next, error] = std::from_chars(first, name.data() + name.size(), pid);
    if (error != std::errc() || next == first || pid <= 0) continue;
    // Signal 0 only probes. EPERM means the process exists under another user, so ESRCH alone
    // permits removal.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace zanvo
