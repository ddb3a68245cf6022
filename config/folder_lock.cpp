#include "config/folder_lock.h"

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/mutex.h"

namespace zanvo {
namespace {

// One blocking flock of a helper thread. The descriptor belongs to the
// caller while it waits, and to the helper once the caller gave up.
struct Waiter {
  Mutex mu;
  CondVar cv;
  // Set before the helper starts; closed by the helper, under mu, once the
  // caller gave up.
  int fd = -1;
  bool done GUARDED_BY(mu) = false;
  bool abandoned GUARDED_BY(mu) = false;
  int error GUARDED_BY(mu) = 0;
};

// The helpers still waiting for a folder whose caller gave up.
Mutex stuckMutex;
std::map<std::string, std::weak_ptr<Waiter>>& stuckWaiters() REQUIRES(stuckMutex) {
  static auto* waiters = new std::map<std::string, std::weak_ptr<Waiter>>;
  return *waiters;
}

bool stillStuck(const std::string& folder) {
  MutexLock lock(stuckMutex);
  auto& waiters = stuckWaiters();
  auto it = waiters.find(folder);
  if (it == waiters.end()) return false;
  if (auto waiter = it->second.lock()) {
    MutexLock inner(waiter->mu);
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
  MutexLock lock(waiter->mu);
  waiter->done = true;
  waiter->error = error;
  if (waiter->abandoned) {
    ::close(waiter->fd);  // lets the lock go at once
    waiter->fd = -1;
  }
  waiter->cv.notifyAll();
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
  MutexLock lock(waiter->mu);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!waiter->done && waiter->cv.waitUntil(waiter->mu, deadline)) {
  }
  if (waiter->done) {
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
  MutexLock registry(stuckMutex);
  stuckWaiters()[folder] = waiter;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zanvo
