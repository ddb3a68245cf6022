// MainQueueThread: the table layer's MainThread over the program's MainQueue,
// so that imports, coalesced progress and cloud answers reach the main thread
// through one queue, in the order they were posted.
//
// Thread-safety: post and runAndWait from any thread; make it on the main
// thread (runAndWait runs at once there instead of waiting for itself).
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_THREAD_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_THREAD_H_

#include <thread>

#include "platform/imhost/main_queue.h"
#include "tables/main_thread.h"

namespace zanvo::setting {

class MainQueueThread final : public tables::MainThread {
 public:
  explicit MainQueueThread(MainQueue& queue) : queue_(queue), main_(std::this_thread::get_id()) {}

  void post(Task task) override;
  // A task's exception goes on to the waiting caller.
  void runAndWait(Task task) override;

  MainQueue& queue() const { return queue_; }
  bool onMainThread() const { return std::this_thread::get_id() == main_; }

 private:
  MainQueue& queue_;
  std::thread::id main_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_THREAD_H_
