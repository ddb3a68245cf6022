#include "ZanvoMac3Setting/cloudui/main_queue_cloud.h"

#include <utility>

namespace zanvo::setting {

MainQueueCloud::MainQueueCloud(CloudDatabase& database, MainQueue& queue)
    : database_(database), queue_(queue), alive_(std::make_shared<bool>(true)) {}

MainQueueCloud::~MainQueueCloud() { *alive_ = false; }

template <typename Result>
std::function<void(Result)> MainQueueCloud::deliver(std::function<void(Result)> done) const {
  return [queue = &queue_, alive = alive_, done = std::move(done)](Result result) mutable {
    // The result is moved into the job; a shared holder keeps the job
    // copyable for the queue.
    auto held = std::make_shared<Result>(std::move(result));
    queue->post([alive, done, held] {
      if (*alive && done) done(std::move(*held));
    });
  };
}

CloudDatabase::Progress MainQueueCloud::deliverProgress(CloudDatabase::Progress progress) const {
  if (!progress) return {};
  return [queue = &queue_, alive = alive_, progress = std::move(progress)](double fraction) {
    queue->post([alive, progress, fraction] {
      if (*alive) progress(fraction);
    });
  };
}

void MainQueueCloud::save(CloudRecord record, SavePolicy policy, CloudDatabase::Progress progress,
                          CloudDatabase::RecordDone done) {
  database_.save(std::move(record), policy, deliverProgress(std::move(progress)), deliver(std::move(done)));
}

void MainQueueCloud::fetch(std::string recordName, CloudDatabase::Progress progress, CloudDatabase::RecordDone done) {
  database_.fetch(std::move(recordName), deliverProgress(std::move(progress)), deliver(std::move(done)));
}

void MainQueueCloud::fetchFields(std::string recordName, std::vector<std::string> keys,
                                 CloudDatabase::RecordDone done) {
  database_.fetchFields(std::move(recordName), std::move(keys), deliver(std::move(done)));
}

void MainQueueCloud::query(CloudQuery query, CloudDatabase::QueryDone done) {
  database_.query(std::move(query), deliver(std::move(done)));
}

void MainQueueCloud::remove(std::string recordName, CloudDatabase::Done done) {
  database_.remove(std::move(recordName), deliver(std::move(done)));
}

void MainQueueCloud::after(MainQueue::Duration delay, std::function<void()> job) {
  queue_.postAfter(delay, [alive = alive_, job = std::move(job)] {
    if (*alive) job();
  });
}

std::function<void()> MainQueueCloud::onMain(std::function<void()> job) const {
  return [queue = &queue_, alive = alive_, job = std::move(job)] {
    queue->post([alive, job] {
      if (*alive) job();
    });
  };
}

}  // namespace zanvo::setting
