// RestoreTransaction: puts a set of files in place all or nothing, for the
// restore of a backup. Nothing of the old files is lost until the last one
// is in place, and a process that dies half-way leaves a journal from which
// the next start puts the old files back.
//
//   RestoreTransaction t(journalPath);
//   t.replace(target, newFile);   // or t.remove(target)
//   if (!t.stage()) ...            // nothing has changed; t.error() says why
//   for (i …) if (!t.apply(i)) { t.rollback(); … }
//   t.commit();
//
// stage() writes the journal, copies each new file beside its target as
// ".<name>.restore-<id>.new" (flushed), keeps each old file as a hard link
// ".<name>.restore-<id>.old" (a copy where links do not work), creates the
// folders the targets need, and marks the journal "applying". apply(i)
// renames the i-th new file over its target (a removal unlinks the target).
// commit() marks the journal "committed", then drops the old files and the
// journal. rollback() puts every old file back, removes the files that had
// none before, and drops the journal. A transaction that is destroyed
// neither committed nor rolled back rolls back.
//
// The journal, a JSON object in the data folder:
//   {"id": <32 hex>, "state": "staging" | "applying" | "committed",
//    "entries": [{"target": <absolute path>, "new": <bool>, "old": <bool>}]}
// "new" says whether the entry brings a file (else it removes the target),
// "old" whether the target existed. The names beside a target derive from
// it and the id, so a journal can name no other file.
//
// recover() runs at start-up, before the configuration is read: a journal
// in "staging" has changed nothing and only its staged files go; one in
// "applying" is rolled back; one in "committed" is cleaned up.
//
// Thread-safety: one transaction on one thread at a time; it may be handed
// between threads. One transaction per journal path at a time.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_TRANSACTION_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_TRANSACTION_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zanvo::setting {

inline constexpr const char* kRestoreJournalName = "restore-journal.json";

class RestoreTransaction {
 public:
  // Called before each rename; answering false makes that apply() fail (a
  // test's way of breaking the sequence at a chosen point).
  using BeforeApply = std::function<bool(size_t index)>;

  explicit RestoreTransaction(std::string journalPath);
  ~RestoreTransaction();
  RestoreTransaction(const RestoreTransaction&) = delete;
  RestoreTransaction& operator=(const RestoreTransaction&) = delete;

  // Entries, in the order they will be applied; answer their index.
  size_t replace(const std::string& target, const std::string& newFile);
  size_t remove(const std::string& target);
  size_t size() const { return entries_.size(); }
  const std::string& target(size_t index) const { return entries_.at(index).target; }

  bool stage();
  bool apply(size_t index);
  bool commit();
  void rollback();

  void setBeforeApply(BeforeApply hook) { beforeApply_ = std::move(hook); }
  // Why the last step failed.
  const std::string& error() const { return error_; }

  struct Recovery {
    bool found = false;      // a journal was there
    std::string state;       // its state
    std::vector<std::string> problems;  // files that could not be put back
  };
  static Recovery recover(const std::string& journalPath);

 private:
  struct Entry {
    std::string target;
    std::string newFile;  // empty for a removal
    bool hadOld = false;
  };
  enum class State { fresh, staging, applying, committed, done };

  bool writeJournal(const char* state);
  bool fail(std::string why);

  std::string journalPath_;
  std::string id_;
  std::vector<Entry> entries_;
  State state_ = State::fresh;
  BeforeApply beforeApply_;
  std::string error_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_RESTORE_TRANSACTION_H_
