#include "engine/database/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanvo {
namespace {

void takeAwayOthers(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 077) != 0) ::chmod(path.c_str(), info.st_mode & 0700);
}

}  // namespace

void keepDatabasePrivate(const std::string& path, bool create) {
  if (path.empty() || path == ":memory:") return;
  if (create) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
  }
  takeAwayOthers(path);
  for (const char* journal : {"-wal", "-shm", "-journal"}) takeAwayOthers(path + journal);
}

}  // namespace zanvo
