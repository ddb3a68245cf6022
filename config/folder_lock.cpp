#include "config/folder_lock.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zanvo {
namespace {

// One blocking flock of a helper thread. The descriptor belongs to the
// caller while it waits, and to the helper once the caller gave up.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  int fd = -1;
  bool done = false;
  bool abandoned = false;
  int error = 0;
};

// The helpers still waiting for a folder whose caller gave up.
std::mutex stuckMutex;
std::map<std::string, std::weak_ptr<Waiter>>& stuckWaiters() {
  static auto* waiters = new std::map<std::string, std::weak_ptr<Waiter>>;
  return *waiters;
}

bool stillStuck(const std::string& folder) {
  std::lock_guard lock(stuckMutex);
  auto& waiters = stuckWaiters();
  auto it = waiters.find(folder);
  if (it == waiters.end()) return false;
  if (auto waiter = it->second.lock()) {
    std::lock_guard inner(waiter->mu);
    if (!waiter->done) return true;
  }
  waiters.erase(it);
  return false;
}

void waitInFlock(const std::shared_ptr<Waiter>& waiter) {
  int result = 0;
  while ((result = ::flock(waiter->fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  const int error = result == 0 ? 0 : errno;
  std::lock_guard lock(waiter->mu);
  waiter->done = true;
  waiter->error = error;
  if (waiter->abandoned) {
    ::close(waiter->fd);  // lets the lock go at once
    waiter->fd = -1;
  }
  waiter->cv.notify_all();
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds limit) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  int result = 0;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result == 0) {
    fd_ = fd;
    outcome_ = Outcome::held;
    return;
  }
  if (errno != EWOULDBLOCK) {
    error_ = errno;
    ::close(fd);
    return;
  }
  if (stillStuck(folder)) {
    ::close(fd);
    outcome_ = Outcome::stillStuck;
    return;
  }

  auto waiter = std::make_shared<Waiter>();
  waiter->fd = fd;
  try {
    std::thread([waiter] { waitInFlock(waiter); }).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    error_ = e.code().value();
    return;
  }
  std::unique_lock lock(waiter->mu);
  if (waiter->cv.wait_for(lock, limit, [&] { return waiter->done; })) {
    if (waiter->error == 0) {
      fd_ = fd;
      outcome_ = Outcome::held;
    } else {
      ::close(fd);
      error_ = waiter->error;
    }
    return;
  }
  waiter->abandoned = true;
  outcome_ = Outcome::timedOut;
  lock.unlock();
  std::lock_guard registry(stuckMutex);
  stuckWaiters()[folder] = waiter;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zanvo
