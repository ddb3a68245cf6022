// HttpCloudDatabase: a cloud database on a zanvo-cloudd server, spoken to
// over HTTP(S) and JSON (PROTOCOL.md) with the account's token. Assets go up
// as their own requests before the record that names them, and come down
// into a cache folder of files named by their SHA-256; a cached or
// downloaded file is used only when its contents match its id.
//
// Thread-safety: as CloudDatabase. Operations run on the database's own
// threads, each with its own HTTP connection.
#ifndef ZANVO_CLOUD_HTTP_CLOUD_DATABASE_H_
#define ZANVO_CLOUD_HTTP_CLOUD_DATABASE_H_

#include <functional>
#include <memory>
#include <string>

#include "cloud/account_file.h"
#include "cloud/cloud_database.h"

namespace zanvo {

class HttpCloudDatabase : public CloudDatabase {
 public:
  struct Options {
    CloudAccount account;
    CloudScope scope = CloudScope::Private;
    std::string cacheFolder;
    int threads = 2;
    // The cache is trimmed to this size, oldest files first.
    int64_t cacheBytes = int64_t{1} << 30;
  };

  // InvalidArguments for a URL it cannot use; nothing is sent yet.
  static CloudResult<std::unique_ptr<HttpCloudDatabase>> open(Options options);
  ~HttpCloudDatabase() override;

  // Who the server says this account is, and its moderators.
  void fetchAccountInfo(std::function<void(CloudResult<CloudAccountInfo>)> done);

  CloudScope scope() const override;
  void save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) override;
  void fetch(std::string recordName, Progress progress, RecordDone done) override;
  void fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) override;
  void query(CloudQuery query, QueryDone done) override;
  void remove(std::string recordName, Done done) override;

 private:
  struct Impl;
  explicit HttpCloudDatabase(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_HTTP_CLOUD_DATABASE_H_
