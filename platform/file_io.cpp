#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanvo {

namespace {

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string nameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Removes a file without touching errno, which still says why a write failed.
void unlinkKeepingErrno(const std::string& path) {
  const int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
}

void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Temporary files of a target are ".<name>.tmp<pid>.<n>" beside it (a
// database being filled adds its journal, "...-journal").
std::string temporaryPrefix(const std::string& target) { return "." + nameOf(target) + ".tmp"; }

// When process `pid` started, in seconds since the epoch; none when it is
// gone or /proc does not say.
std::optional<double> processStart(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name, in parentheses, may hold spaces: count after its end.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  }
  if (ticks == 0) return std::nullopt;
  std::ifstream system("/proc/stat");
  unsigned long long boot = 0;
  while (std::getline(system, line)) {
    if (line.rfind("btime ", 0) == 0) boot = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || perSecond <= 0) return std::nullopt;
  return static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(perSecond);
}

// Whether the process that named a temporary file after itself is gone: no
// process has its number, or the one that has it started after the file was
// last written (the number was used again).
bool writerIsGone(pid_t pid, const std::string& path) {
  if (pid == ::getpid()) return false;
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::optional<double> started = processStart(pid);
  // Whole seconds of the boot time: a second of slack.
  return started && static_cast<double>(st.st_mtime) + 1 < *started;
}

}  // namespace

void removeOrphanedTemporaries(const std::string& target) {
  const std::string prefix = temporaryPrefix(target);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    auto [next, bad] = std::from_chars(first, last, pid);
    if (bad != std::errc() || next == first || next == last || *next != '.' || pid <= 0) continue;
    if (writerIsGone(pid, it->path().string())) ::unlink(it->path().c_str());
  }
}

namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A new, empty temporary file beside `target`, open for writing; -1 on failure.
// `ownerOnly`: the file is made 0600 whatever the replaced file's mode.
int createTemporary(const std::string& target, std::string& temporary, std::string* error, bool ownerOnly = false) {
  if (nameOf(target).empty()) {
    errno = EINVAL;
    fail(error, "no file name in " + target);
    return -1;
  }
  removeOrphanedTemporaries(target);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folderOf(target) + "/" + temporaryPrefix(target) + std::to_string(::getpid()) + "." +
                std::to_string(counter.fetch_add(1));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Keep the permissions of the file that will be replaced.
      struct stat st {};
      if (ownerOnly) {
        ::fchmod(fd, 0600);
      } else if (::stat(target.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
      }
      return fd;
    }
    if (errno != EEXIST) break;
  }
  fail(error, errnoText("cannot create a file beside " + target));
  temporary.clear();
  return -1;
}

// Flushes and closes `fd`; removes `temporary` when that or `ok` failed.
bool closeTemporary(int fd, const std::string& temporary, bool ok, std::string* error) {
  if (ok && ::fsync(fd) != 0) ok = fail(error, errnoText("cannot flush " + temporary));
  if (ok) {
    if (::close(fd) != 0) ok = fail(error, errnoText("cannot close " + temporary));
  } else {
    closeKeepingErrno(fd);
  }
  if (!ok) unlinkKeepingErrno(temporary);
  return ok;
}

}  // namespace

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a new hard link fails on a taken
  // name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

FileContents readWholeFile(const std::string& path) {
  FileContents result;
  // Non-blocking, so that opening a FIFO in a file's place does not wait
  // for a writer; only regular files are read (a device may never end).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    fd = -1;
    errno = error;
  }
  if (fd < 0) {
    result.status = errno == ENOENT ? FileContents::Status::Missing : FileContents::Status::Error;
    result.errorNumber = errno;
    result.error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    return result;
  }
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.status = FileContents::Status::Error;
      result.errorNumber = errno;
      result.error = std::strerror(errno);
      result.bytes.clear();
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    result.bytes.insert(result.bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  result.status = FileContents::Status::Ok;
  return result;
}

std::string moveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".bad-" + stamp;
  for (int n = 0; n < 1000; ++n) {
    std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    if (renameWithoutReplacing(path, target)) {
      syncFolder(folderOf(path));
      return target;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  return writeFileAtomically(path, bytes, FileMode::keep, error);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileMode mode, std::string* error) {
  std::string temporary;
  int fd = createTemporary(path, temporary, error, mode == FileMode::ownerOnly);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes.data(), bytes.size()) || fail(error, errnoText("cannot write " + temporary));
  if (!closeTemporary(fd, temporary, ok, error)) return false;
  if (renameOver(temporary, path, error)) return true;
  unlinkKeepingErrno(temporary);
  return false;
}

std::string temporaryCopyBeside(const std::string& from, const std::string& target, std::string* error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    fail(error, errnoText("cannot read " + from));
    return "";
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    fail(error, from + " is not a file");
    return "";
  }
  std::string temporary;
  int out = createTemporary(target, temporary, error);
  if (out < 0) {
    closeKeepingErrno(in);
    return "";
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = fail(error, errnoText("cannot read " + from));
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, buffer, static_cast<size_t>(n))) {
      ok = fail(error, errnoText("cannot write " + temporary));
      break;
    }
  }
  closeKeepingErrno(in);
  return closeTemporary(out, temporary, ok, error) ? temporary : "";
}

bool renameOver(const std::string& temporary, const std::string& target, std::string* error) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return fail(error, errnoText("cannot rename " + temporary + " to " + target));
  }
  syncFolder(folderOf(target));
  return true;
}

bool copyFileAtomically(const std::string& from, const std::string& to, std::string* error) {
  const std::string temporary = temporaryCopyBeside(from, to, error);
  if (temporary.empty()) return false;
  if (renameOver(temporary, to, error)) return true;
  unlinkKeepingErrno(temporary);
  return false;
}

}  // namespace zanvo
