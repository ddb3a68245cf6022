#include "cloud/cloud_container.h"

#include "cloud/http_cloud_database.h"
#include "cloud/local_cloud_database.h"
#include "cloud/worker_pool.h"

namespace zanvo {

namespace {

// A database that cannot be reached: every operation fails with one error,
// on a thread of its own as the contract asks.
class UnusableCloudDatabase : public CloudDatabase {
 public:
  UnusableCloudDatabase(CloudScope scope, CloudError error) : scope_(scope), error_(std::move(error)), pool_(1) {}

  CloudScope scope() const override { return scope_; }
  void save(CloudRecord, SavePolicy, Progress, RecordDone done) override { fail(std::move(done)); }
  void fetch(std::string, Progress, RecordDone done) override { fail(std::move(done)); }
  void fetchFields(std::string, std::vector<std::string>, RecordDone done) override { fail(std::move(done)); }
  void query(CloudQuery, QueryDone done) override { fail(std::move(done)); }
  void remove(std::string, Done done) override { fail(std::move(done)); }

 private:
  template <typename Callback>
  void fail(Callback done) {
    pool_.post([this, done = std::move(done)](int) { done(error_); });
  }
  CloudScope scope_;
  CloudError error_;
  WorkerPool pool_;
};

}  // namespace

struct CloudContainer::Impl {
  std::unique_ptr<CloudDatabase> privateDb;
  std::unique_ptr<CloudDatabase> publicDb;
  std::optional<CloudError> problem;
  bool local = false;
  std::string folder;
  std::optional<CloudAccountInfo> localInfo;
  // Answers that need no database still come on a thread of the store.
  std::unique_ptr<WorkerPool> answers = std::make_unique<WorkerPool>(1);

  static std::unique_ptr<Impl> unusable(CloudError error, bool local, std::string folder = {}) {
    auto impl = std::make_unique<Impl>();
    impl->folder = std::move(folder);
    impl->privateDb = std::make_unique<UnusableCloudDatabase>(CloudScope::Private, error);
    impl->publicDb = std::make_unique<UnusableCloudDatabase>(CloudScope::Public, error);
    impl->problem = std::move(error);
    impl->local = local;
    return impl;
  }
};

std::unique_ptr<CloudContainer> CloudContainer::open(const CloudPaths& paths) {
  auto account = readAccountFile(paths.accountFile());
  if (account) return openRemote(*account, paths.assetCacheFolder());
  if (account.error().code != CloudErrorCode::NotFound)
    return std::unique_ptr<CloudContainer>(new CloudContainer(Impl::unusable(account.error(), false)));
  return openLocal(paths.localStoreFolder());
}

std::unique_ptr<CloudContainer> CloudContainer::openLocal(const std::string& folder, const CloudRules& rules,
                                                          const std::string& userRecordName) {
  LocalCloudDatabase::Options options;
  options.folder = folder;
  options.rules = rules;
  options.userRecordName = userRecordName;
  options.scope = CloudScope::Private;
  auto privateDb = LocalCloudDatabase::open(options);
  if (!privateDb)
    return std::unique_ptr<CloudContainer>(new CloudContainer(Impl::unusable(privateDb.error(), true, folder)));
  options.scope = CloudScope::Public;
  auto publicDb = LocalCloudDatabase::open(options);
  if (!publicDb)
    return std::unique_ptr<CloudContainer>(new CloudContainer(Impl::unusable(publicDb.error(), true, folder)));
  auto impl = std::make_unique<Impl>();
  impl->local = true;
  impl->folder = folder;
  impl->localInfo = (*privateDb)->accountInfo();
  impl->privateDb = std::move(*privateDb);
  impl->publicDb = std::move(*publicDb);
  return std::unique_ptr<CloudContainer>(new CloudContainer(std::move(impl)));
}

std::unique_ptr<CloudContainer> CloudContainer::openRemote(const CloudAccount& account, const std::string& cacheFolder) {
  HttpCloudDatabase::Options options;
  options.account = account;
  options.cacheFolder = cacheFolder;
  options.scope = CloudScope::Private;
  auto privateDb = HttpCloudDatabase::open(options);
  if (!privateDb) return std::unique_ptr<CloudContainer>(new CloudContainer(Impl::unusable(privateDb.error(), false)));
  options.scope = CloudScope::Public;
  auto publicDb = HttpCloudDatabase::open(options);
  if (!publicDb) return std::unique_ptr<CloudContainer>(new CloudContainer(Impl::unusable(publicDb.error(), false)));
  auto impl = std::make_unique<Impl>();
  impl->privateDb = std::move(*privateDb);
  impl->publicDb = std::move(*publicDb);
  return std::unique_ptr<CloudContainer>(new CloudContainer(std::move(impl)));
}

CloudContainer::CloudContainer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CloudContainer::~CloudContainer() = default;

CloudDatabase& CloudContainer::privateDatabase() { return *impl_->privateDb; }
CloudDatabase& CloudContainer::publicDatabase() { return *impl_->publicDb; }
bool CloudContainer::isUsable() const { return !impl_->problem; }
const std::optional<CloudError>& CloudContainer::problem() const { return impl_->problem; }
bool CloudContainer::isLocal() const { return impl_->local; }
const std::string& CloudContainer::localFolder() const { return impl_->folder; }
bool CloudContainer::storeDamaged() const {
  return impl_->local && impl_->problem && impl_->problem->code == CloudErrorCode::StoreDamaged;
}

void CloudContainer::fetchAccountInfo(std::function<void(CloudResult<CloudAccountInfo>)> done) {
  if (impl_->problem) {
    impl_->answers->post([error = *impl_->problem, done = std::move(done)](int) { done(error); });
  } else if (impl_->localInfo) {
    impl_->answers->post([info = *impl_->localInfo, done = std::move(done)](int) { done(info); });
  } else {
    static_cast<HttpCloudDatabase&>(*impl_->privateDb).fetchAccountInfo(std::move(done));
  }
}

}  // namespace zanvo
