/*
 * A queue under a mutex: threads post to it, and the constructing thread drains it, running each
 * task with the lock released so that the task may post more.
 */
#include "tables/main_thread.h"

#include <future>

namespace zanvo::tables {

void ManualMainThread::post(Task task) {
  {
    MutexLock lock(mu_);
    queue_.push_back(std::move(task));
  }
  arrived_.notifyAll();
}

void ManualMainThread::runAndWait(Task task) {
  // Queued from its own thread, the task would wait for a loop that is itself waiting here.
  if (std::this_thread::get_id() == owner_) {
    task();
    return;
  }
  std::promise<void> ran;
  std::future<void> done = ran.get_future();
  // Capturing locals by reference holds because get() below keeps them alive until the task has
  // run.
  post([&] {
    try {
      task();
      ran.set_value();
    } catch (...) {
      ran.set_exception(std::current_exception());
    }
  });
  done.get();  // a task's exception goes on to the waiting caller
}

int ManualMainThread::runPending() {
  int count = 0;
  for (;;) {
    Task task;
    {
      MutexLock lock(mu_);
      if (queue_.empty()) return count;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++count;
  }
}

void ManualMainThread::runUntil(const std::function<bool()>& done) {
  while (!done()) {
    Task task;
    {
      MutexLock lock(mu_);
      while (queue_.empty()) arrived_.wait(mu_);
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace zanvo::tables
