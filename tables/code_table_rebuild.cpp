#include "tables/code_table_rebuild.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_io.h"
#include "tables/sqlite_db.h"

namespace zanvo::tables {

CodeTableRebuild::CodeTableRebuild(const std::string& templatePath, std::string databasePath)
    : databasePath_(std::move(databasePath)) {
  std::string why = "the template is missing";
  if (!templatePath.empty()) temporary_ = temporaryCopyBeside(templatePath, databasePath_, &why);
  if (temporary_.empty()) {
    const bool full = !templatePath.empty() && (errno == ENOSPC || errno == EDQUOT);
    error_ = full ? std::string(CodeTableImporter::kDiskFull) : "无法建立码表数据库: " + why;
    return;
  }
  SqliteDb db(temporary_, SqliteDb::Mode::readWrite);
  if (!db.exec("PRAGMA journal_mode = DELETE")) {
    error_ = db.diskFull() ? std::string(CodeTableImporter::kDiskFull) : "无法建立码表数据库: " + db.error();
    abandon();
  }
}

CodeTableRebuild::~CodeTableRebuild() { abandon(); }

bool CodeTableRebuild::commit() {
  if (temporary_.empty()) {
    if (ok()) error_ = "无法替换码表数据库: 新的数据库已不在";
    return false;
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((databasePath_ + suffix).c_str());
  std::string why;
  if (!renameOver(temporary_, databasePath_, &why)) {
    error_ = "无法替换码表数据库: " + why;
    return false;
  }
  temporary_.clear();
  return true;
}

void CodeTableRebuild::abandon() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  ::unlink((temporary_ + "-journal").c_str());
  temporary_.clear();
}

ImportOutcome rebuildCodeTable(const std::string& textPath, const std::string& templatePath,
                               const std::string& databasePath, bool isAssist, ProgressSink& progress) {
  CodeTableRebuild rebuild(templatePath, databasePath);
  if (!rebuild.ok()) {
    progress.setText(rebuild.error());
    return {false, rebuild.error(), 0, 0};
  }
  ImportOutcome outcome = CodeTableImporter::run(textPath, rebuild.temporaryPath(), isAssist, progress);
  if (outcome.success && !rebuild.commit()) {
    outcome.success = false;
    outcome.status = rebuild.error();
    progress.setText(outcome.status);
  }
  return outcome;
}

}  // namespace zanvo::tables
