#include "cloud/local_cloud_database.h"

#include <vector>

#include "cloud/local_store.h"
#include "cloud/sqlite_db.h"
#include "cloud/worker_pool.h"

namespace zanvo {

struct LocalCloudDatabase::Impl {
  LocalStoreSetup setup;
  CloudScope scope = CloudScope::Private;
  std::string user;
  // One store per worker, made on the worker's first job.
  std::vector<std::unique_ptr<LocalStore>> stores;
  std::unique_ptr<WorkerPool> pool;  // last: its threads stop first

  // Runs `operation` with the worker's store and hands its result to
  // `done`; a store that cannot open, or an operation that throws, answers
  // Internal.
  template <typename Result, typename Operation, typename Done>
  void run(Operation operation, Done done) {
    pool->post([this, operation = std::move(operation), done = std::move(done)](int worker) mutable {
      Result result = CloudError(CloudErrorCode::Internal, "not run");
      try {
        auto& store = stores[static_cast<size_t>(worker)];
        if (!store) store = std::make_unique<LocalStore>(setup);
        result = operation(*store);
      } catch (const std::exception& e) {
        result = CloudError(CloudErrorCode::Internal, std::string("store: ") + e.what());
      }
      done(std::move(result));
    });
  }
};

CloudResult<std::unique_ptr<LocalCloudDatabase>> LocalCloudDatabase::open(Options options) {
  auto setup = setUpLocalStore(options.folder, options.rules);
  if (!setup) return setup.error();
  if (!options.userRecordName.empty() && !isUserRecordName(options.userRecordName))
    return CloudError(CloudErrorCode::InvalidArguments, "a user record name is _ and 32 hex digits");
  auto impl = std::make_unique<Impl>();
  impl->setup = std::move(*setup);
  impl->scope = options.scope;
  impl->user = options.userRecordName.empty() ? impl->setup.ownUser : options.userRecordName;
  impl->stores.resize(static_cast<size_t>(std::max(1, options.threads)));
  impl->pool = std::make_unique<WorkerPool>(static_cast<int>(impl->stores.size()));
  return std::unique_ptr<LocalCloudDatabase>(new LocalCloudDatabase(std::move(impl)));
}

LocalCloudDatabase::LocalCloudDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A job may start a follow-up operation (a download raising its counter):
// the pool stays reachable until the last job has run.
LocalCloudDatabase::~LocalCloudDatabase() {
  impl_->pool->stop();
  impl_->pool.reset();
}

const std::string& LocalCloudDatabase::userRecordName() const { return impl_->user; }

CloudAccountInfo LocalCloudDatabase::accountInfo() const {
  return CloudAccountInfo{impl_->user, impl_->setup.rules.moderatorIds, impl_->setup.rules.maxAssetBytes};
}

CloudScope LocalCloudDatabase::scope() const { return impl_->scope; }

void LocalCloudDatabase::save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, record = std::move(record), policy, progress = std::move(progress)](LocalStore& store) mutable {
        return store.save(impl_->scope, impl_->user, std::move(record), policy, progress);
      },
      std::move(done));
}

void LocalCloudDatabase::fetch(std::string recordName, Progress progress, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, recordName = std::move(recordName), progress = std::move(progress)](LocalStore& store) {
        return store.fetch(impl_->scope, impl_->user, recordName, progress);
      },
      std::move(done));
}

void LocalCloudDatabase::fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, recordName = std::move(recordName), keys = std::move(keys)](LocalStore& store) {
        return store.fetchFields(impl_->scope, impl_->user, recordName, keys);
      },
      std::move(done));
}

void LocalCloudDatabase::query(CloudQuery query, QueryDone done) {
  impl_->run<CloudResult<CloudQueryPage>>(
      [this, query = std::move(query)](LocalStore& store) { return store.query(impl_->scope, impl_->user, query); },
      std::move(done));
}

void LocalCloudDatabase::remove(std::string recordName, Done done) {
  impl_->run<CloudStatus>(
      [this, recordName = std::move(recordName)](LocalStore& store) {
        return store.remove(impl_->scope, impl_->user, recordName);
      },
      std::move(done));
}

}  // namespace zanvo
