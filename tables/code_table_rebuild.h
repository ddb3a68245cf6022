// CodeTableRebuild: the new database of a code table, made from the empty
// template beside the database in use and put in its place only when it is
// complete, so that a failed import leaves the old table, byte for byte.
//
//   CodeTableRebuild rebuild(templatePath, "…/mainCodeTable.database");
//   if (!rebuild.ok()) fail(rebuild.error());
//   … fill rebuild.temporaryPath() …
//   if (!rebuild.commit()) fail(rebuild.error());
//
// The copy uses a rollback journal whatever the template says, so the file
// is whole once its connection has closed. A rebuild that is not committed
// removes its copy when it ends.
//
// Thread-safety: one thread at a time; it may be handed between threads.
#ifndef ZANVO_TABLES_CODE_TABLE_REBUILD_H_
#define ZANVO_TABLES_CODE_TABLE_REBUILD_H_

#include <string>

#include "tables/code_table_importer.h"
#include "tables/progress_sink.h"

namespace zanvo::tables {

class CodeTableRebuild {
 public:
  // Copies `templatePath` (an empty path counts as a missing template).
  CodeTableRebuild(const std::string& templatePath, std::string databasePath);
  ~CodeTableRebuild();
  CodeTableRebuild(const CodeTableRebuild&) = delete;
  CodeTableRebuild& operator=(const CodeTableRebuild&) = delete;

  bool ok() const { return error_.empty(); }
  // A status text for the sheet when a step failed.
  const std::string& error() const { return error_; }
  const std::string& temporaryPath() const { return temporary_; }

  // Puts the filled copy in the database's place. Journal files that a
  // crashed writer left beside the old database go first: SQLite would
  // otherwise play them back into the new one.
  bool commit();
  // Removes the copy (done by the destructor unless committed).
  void abandon();

 private:
  std::string databasePath_;
  std::string temporary_;
  std::string error_;
};

// The whole rebuild on the calling thread: copy, import, and on success the
// swap. For tools and for jobs that run their own handshake.
ImportOutcome rebuildCodeTable(const std::string& textPath, const std::string& templatePath,
                               const std::string& databasePath, bool isAssist, ProgressSink& progress);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CODE_TABLE_REBUILD_H_
