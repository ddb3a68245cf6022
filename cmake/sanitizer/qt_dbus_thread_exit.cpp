// Built into every program of the AddressSanitizer build (ZANVO_SANITIZE).
//
// Qt's D-Bus connection manager is a thread named "QDBusConnection", made by
// the first use of a bus in the process and stopped by Qt's exit routines.
// Qt's wait for it returns before the thread has ended: the thread's own
// data (and the events still queued to it) are freed by the ending thread,
// which by then holds the only pointer to them. LeakSanitizer's check runs
// at exit after those routines, and on a loaded machine it could look while
// the thread was still ending and report that data. The handler below is
// registered before any bus is used, so it runs after Qt's routines and
// before the check; it waits until no such thread is left.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool qtDBusThreadLeft() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread ended meanwhile
    char name[32] = {};
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (n > 0 && std::strcmp(name, "QDBusConnection\n") == 0) {
      found = true;
      break;
    }
  }
  ::closedir(tasks);
  return found;
}

void waitForQtDBusThread() {
  // Bounded: a thread Qt never stopped would otherwise hold the exit.
  constexpr int kLimitMs = 10000;
  const timespec step{0, 1000000};
  for (int waited = 0; waited < kLimitMs && qtDBusThreadLeft(); ++waited) ::nanosleep(&step, nullptr);
}

[[maybe_unused]] const int registered = std::atexit(waitForQtDBusThread);

}  // namespace
