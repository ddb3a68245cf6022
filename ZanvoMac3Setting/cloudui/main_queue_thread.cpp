#include "ZanvoMac3Setting/cloudui/main_queue_thread.h"

#include <future>

namespace zanvo::setting {

void MainQueueThread::post(Task task) { queue_.post(std::move(task)); }

void MainQueueThread::runAndWait(Task task) {
  if (onMainThread()) {
    task();
    return;
  }
  std::promise<void> ran;
  std::future<void> done = ran.get_future();
  queue_.post([&] {
    try {
      task();
      ran.set_value();
    } catch (...) {
      ran.set_exception(std::current_exception());
    }
  });
  done.get();
}

}  // namespace zanvo::setting
