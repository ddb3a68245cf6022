// Waits for one operation of a CloudDatabase, for tests and benchmarks.
// Each helper also notes the thread its callbacks ran on and the progress
// fractions they reported.
#ifndef ZANVO_CLOUD_TESTING_BLOCKING_H_
#define ZANVO_CLOUD_TESTING_BLOCKING_H_

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/cloud_database.h"

namespace zanvo::testing {

struct CallbackTrace {
  std::vector<double> progress;
  std::thread::id progressThread;
  std::thread::id doneThread;
};

// A progress callback that notes into `trace` (when there is one).
inline CloudDatabase::Progress traceProgress(CallbackTrace* trace) {
  return [trace](double fraction) {
    if (!trace) return;
    trace->progress.push_back(fraction);
    trace->progressThread = std::this_thread::get_id();
  };
}

inline CloudResult<CloudRecord> saveNow(CloudDatabase& db, CloudRecord record,
                                        SavePolicy policy = SavePolicy::IfUnchanged, CallbackTrace* trace = nullptr) {
  std::promise<CloudResult<CloudRecord>> promise;
  db.save(
      std::move(record), policy, traceProgress(trace),
      [&promise, trace](CloudResult<CloudRecord> result) {
        if (trace) trace->doneThread = std::this_thread::get_id();
        promise.set_value(std::move(result));
      });
  return promise.get_future().get();
}

inline CloudResult<CloudRecord> fetchNow(CloudDatabase& db, const std::string& name, CallbackTrace* trace = nullptr) {
  std::promise<CloudResult<CloudRecord>> promise;
  db.fetch(
      name, traceProgress(trace),
      [&promise, trace](CloudResult<CloudRecord> result) {
        if (trace) trace->doneThread = std::this_thread::get_id();
        promise.set_value(std::move(result));
      });
  return promise.get_future().get();
}

inline CloudResult<CloudRecord> fetchFieldsNow(CloudDatabase& db, const std::string& name,
                                               std::vector<std::string> keys) {
  std::promise<CloudResult<CloudRecord>> promise;
  db.fetchFields(name, std::move(keys), [&promise](CloudResult<CloudRecord> result) { promise.set_value(std::move(result)); });
  return promise.get_future().get();
}

inline CloudResult<CloudQueryPage> queryNow(CloudDatabase& db, CloudQuery query) {
  std::promise<CloudResult<CloudQueryPage>> promise;
  db.query(std::move(query), [&promise](CloudResult<CloudQueryPage> result) { promise.set_value(std::move(result)); });
  return promise.get_future().get();
}

inline CloudStatus removeNow(CloudDatabase& db, const std::string& name) {
  std::promise<CloudStatus> promise;
  db.remove(name, [&promise](CloudStatus status) { promise.set_value(std::move(status)); });
  return promise.get_future().get();
}

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_BLOCKING_H_
