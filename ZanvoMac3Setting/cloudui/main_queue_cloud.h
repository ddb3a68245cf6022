// MainQueueCloud: a pane's handle on a CloudDatabase. It offers the same
// operations, but runs every callback (progress and completion) on the main
// queue, and only while the handle lives: a pane that went away while an
// answer was on its way is not called. The operations themselves go on.
//
// Timers of the pane (after) follow the same rule.
//
// Thread-safety: make, use and destroy it on the main thread. The database
// and the queue must outlive every operation started through it.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_CLOUD_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_CLOUD_H_

#include <functional>
#include <memory>

#include "cloud/cloud_database.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

class MainQueueCloud {
 public:
  MainQueueCloud(CloudDatabase& database, MainQueue& queue);
  ~MainQueueCloud();
  MainQueueCloud(const MainQueueCloud&) = delete;
  MainQueueCloud& operator=(const MainQueueCloud&) = delete;

  CloudDatabase& database() const { return database_; }
  MainQueue& queue() const { return queue_; }

  // `progress` may be empty.
  void save(CloudRecord record, SavePolicy policy, CloudDatabase::Progress progress,
            CloudDatabase::RecordDone done);
  void fetch(std::string recordName, CloudDatabase::Progress progress, CloudDatabase::RecordDone done);
  void fetchFields(std::string recordName, std::vector<std::string> keys, CloudDatabase::RecordDone done);
  void query(CloudQuery query, CloudDatabase::QueryDone done);
  void remove(std::string recordName, CloudDatabase::Done done);

  // Runs `job` on the main queue after `delay`, unless the handle is gone.
  void after(MainQueue::Duration delay, std::function<void()> job);
  // Wraps `job` so that, called from any thread, it runs on the main queue
  // while the handle lives.
  std::function<void()> onMain(std::function<void()> job) const;

 private:
  template <typename Result>
  std::function<void(Result)> deliver(std::function<void(Result)> done) const;
  CloudDatabase::Progress deliverProgress(CloudDatabase::Progress progress) const;

  CloudDatabase& database_;
  MainQueue& queue_;
  // Read and cleared on the main thread only.
  std::shared_ptr<bool> alive_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_MAIN_QUEUE_CLOUD_H_
