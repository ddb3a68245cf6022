// LocalCloudDatabase: the embedded cloud database, kept on this computer in
// a folder (by default $XDG_DATA_HOME/ZanvoMac3/cloud/): records in SQLite
// (WAL) and assets as files named by their SHA-256 (local_store.h has the
// layout). It serves one scope for one user: the store's own user unless
// the options name another (tests play several users on one folder). It
// follows the rules of cloud_rules.h like the server.
//
// Thread-safety: as CloudDatabase. Operations run on the database's own
// threads, each with its own SQLite connection.
#ifndef ZANVO_CLOUD_LOCAL_CLOUD_DATABASE_H_
#define ZANVO_CLOUD_LOCAL_CLOUD_DATABASE_H_

#include <memory>
#include <string>

#include "cloud/cloud_database.h"
#include "cloud/cloud_rules.h"

namespace zanvo {

class LocalCloudDatabase : public CloudDatabase {
 public:
  struct Options {
    std::string folder;
    CloudScope scope = CloudScope::Private;
    std::string userRecordName;  // empty: the store's own user
    CloudRules rules;
    int threads = 2;
  };

  // Sets up the folder (creating it) and starts the threads.
  static CloudResult<std::unique_ptr<LocalCloudDatabase>> open(Options options);
  ~LocalCloudDatabase() override;

  const std::string& userRecordName() const;
  CloudAccountInfo accountInfo() const;

  CloudScope scope() const override;
  void save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) override;
  void fetch(std::string recordName, Progress progress, RecordDone done) override;
  void fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) override;
  void query(CloudQuery query, QueryDone done) override;
  void remove(std::string recordName, Done done) override;

 private:
  struct Impl;
  explicit LocalCloudDatabase(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_LOCAL_CLOUD_DATABASE_H_
