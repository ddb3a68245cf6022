/*
 * Replaces and removes a set of files as one unit, so that the old files can be brought back until
 * the whole set is in place. How far each entry got is read from the disk: the staged and saved
 * names beside a target, derived from the transaction's id, show it. rollback() and recover()
 * share that reading in undoEntry(), the first working from the entries in memory, the second from
 * the journal after a restart. stage(), apply() for each index and commit() must run in that
 * order, because the journal's state decides what leftover files mean.
 */
#include "ZanvoMac3Setting/backup/restore_transaction.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "platform/file_io.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The name lies in the target's own folder, so the later rename stays on one file system. Target
// "/d/a.txt" with suffix ".new" gives "/d/.a.txt.restore-", the id, then ".new". Two entries with
// one target would share these names, so a target belongs in a transaction once.
std::string besideTarget(const std::string& target, const std::string& id, const char* suffix) {
  return folderOf(target) + "/." + nameOf(target) + ".restore-" + id + suffix;
}
std::string stagedPath(const std::string& target, const std::string& id) { return besideTarget(target, id, ".new"); }
std::string savedPath(const std::string& target, const std::string& id) { return besideTarget(target, id, ".old"); }

// Whether anything is at `path`, a dangling link included.
bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Equal device and inode mean two names of one file, which is how undoEntry() recognises a
// hard-linked target that has not been replaced yet. If either path is missing the answer is
// false.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A rename or unlink changes the folder rather than the file, so the folder is what needs
// flushing. This is best effort: a failure is not reported.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void unlinkIfThere(const std::string& path) {
  if (::unlink(path.c_str()) == 0) syncFolder(folderOf(path));
}

// A flushed copy of `from` under the name `to` (replaced when there).
bool copyUnder(const std::string& from, const std::string& to, std::string* why) {
  const std::string temporary = temporaryCopyBeside(from, to, why);
  if (temporary.empty()) return false;
  // The copy gets its final name only once complete, so a crash cannot leave a half-written file
  // under a staged or saved name, where undoEntry() might put it in place.
  if (::rename(temporary.c_str(), to.c_str()) != 0) {
    if (why) *why = "cannot rename " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Keeps the file at `target` as `saved`: a second name for the same file,
// or a copy on file systems without hard links.
bool keepOld(const std::string& target, const std::string& saved, std::string* why) {
  ::unlink(saved.c_str());
  // link() fails when the new name exists, hence the unlink before it.
  if (::link(target.c_str(), saved.c_str()) == 0) return true;
  return copyUnder(target, saved, why);
}

// The id becomes part of file names, so admitting only lowercase hex digits keeps a "/" in a
// journal from leading to another folder.
bool isId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Puts one entry's old file back (or takes away the file it added) and
// removes what it staged. Safe to run on an entry in any stage of applying.
void undoEntry(const std::string& target, bool hasNew, bool hadOld, const std::string& id,
               std::vector<std::string>& problems) {
  const std::string saved = savedPath(target, id);
  const std::string staged = stagedPath(target, id);
  if (hadOld) {
    // An old file kept as a copy has its own inode and takes the next branch, which puts equal
    // bytes back even if the target was not replaced yet.
    if (sameFile(saved, target)) {
      // Not replaced yet: rename() would leave both names of the one file.
      unlinkIfThere(saved);
    } else if (present(saved)) {
      std::string why;
      if (!renameOver(saved, target, &why)) problems.push_back(why);
    }
  } else if (hasNew && !present(staged) && present(target)) {
    // Its new file was renamed in over nothing: take it away again.
    if (::unlink(target.c_str()) == 0) {
      syncFolder(folderOf(target));
    } else {
      problems.push_back("cannot remove " + target + ": " + std::strerror(errno));
    }
  }
  // This must come last: the check above takes a missing staged file as the sign that it was
  // renamed to the target. While it is still there, a file at a target that had none before is not
  // this entry's and stays.
  unlinkIfThere(staged);
}

}  // namespace

RestoreTransaction::RestoreTransaction(std::string journalPath) : journalPath_(std::move(journalPath)) {}

RestoreTransaction::~RestoreTransaction() {
  if (state_ == State::staging || state_ == State::applying) rollback();
}

// Nothing touches the disk yet; stage() reads `newFile` and fills in `hadOld`. An empty `newFile`
// would turn the entry into a removal.
size_t RestoreTransaction::replace(const std::string& target, const std::string& newFile) {
  entries_.push_back({target, newFile, false});
  return entries_.size() - 1;
}

size_t RestoreTransaction::remove(const std::string& target) {
  entries_.push_back({target, "", false});
  return entries_.size() - 1;
}

bool RestoreTransaction::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

// In the "staging" journal each "old" is still false, as stage() has not looked at the targets;
// recover() reads the flags only in "applying".
bool RestoreTransaction::writeJournal(const char* state) {
  nlohmann::json entries = nlohmann::json::array();
  for (const Entry& e : entries_) {
    entries.push_back({{"target", e.target}, {"new", !e.newFile.empty()}, {"old", e.hadOld}});
  }
  const nlohmann::json journal = {{"id", id_}, {"state", state}, {"entries", entries}};
  std::string why;
  if (!writeFileAtomically(journalPath_, journal.dump(2), &why)) return fail("cannot write the journal: " + why);
  return true;
}

bool RestoreTransaction::stage() {
  if (state_ != State::fresh) return fail("staged twice");
  id_ = randomHex(16);
  std::error_code ec;
  fs::create_directories(folderOf(journalPath_), ec);
  // The journal comes before the first copy, so that after a crash the id in it leads to whatever
  // was staged.
  if (!writeJournal("staging")) {
    state_ = State::done;
    return false;
  }
  state_ = State::staging;

  // No target has changed at this point, so dropping the names beside them is enough; entries the
  // loop has not reached simply have none.
  auto abandon = [this](std::string why) {
    for (const Entry& e : entries_) {
      unlinkIfThere(stagedPath(e.target, id_));
      unlinkIfThere(savedPath(e.target, id_));
    }
    ::unlink(journalPath_.c_str());
    state_ = State::done;
    return fail(std::move(why));
  };

  for (Entry& e : entries_) {
    if (!fs::path(e.target).is_absolute()) return abandon("not an absolute path: " + e.target);
    const std::string folder = folderOf(e.target);
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) return abandon("cannot make the folder " + folder);
    struct stat st {};
    // lstat() looks at a link itself, so even a dangling one counts as an old file to keep.
    e.hadOld = ::lstat(e.target.c_str(), &st) == 0;
    if (e.hadOld && S_ISDIR(st.st_mode)) return abandon(e.target + " is a folder");
    std::string why;
    if (!e.newFile.empty() && !copyUnder(e.newFile, stagedPath(e.target, id_), &why)) return abandon(why);
    if (e.hadOld && !keepOld(e.target, savedPath(e.target, id_), &why)) return abandon(why);
  }
  // This write must follow the last copy and precede the first rename: from here on recovery
  // relies on the saved files and the flags.
  if (!writeJournal("applying")) return abandon(error_);
  state_ = State::applying;
  return true;
}

// A failure leaves the state at applying, so the caller can still roll back, and the destructor
// does so otherwise. An index out of range throws.
bool RestoreTransaction::apply(size_t index) {
  if (state_ != State::applying) return fail("not staged");
  const Entry& e = entries_.at(index);
  if (beforeApply_ && !beforeApply_(index)) return fail("interrupted before " + e.target);
  if (!e.newFile.empty()) {
    std::string why;
    if (!renameOver(stagedPath(e.target, id_), e.target, &why)) return fail(why);
    return true;
  }
  // A target that has vanished since staging is already what a removal wants, so ENOENT is no
  // failure.
  if (e.hadOld && ::unlink(e.target.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove " + e.target + ": " + std::strerror(errno));
  }
  syncFolder(folderOf(e.target));
  return true;
}

// Whether each index was applied is not checked here; the caller must see to it, since staged
// files still waiting are deleted below.
bool RestoreTransaction::commit() {
  if (state_ != State::applying) return fail("not staged");
  // Once every file is in place nothing may roll it back: a journal that
  // cannot say so goes at once.
  if (!writeJournal("committed")) ::unlink(journalPath_.c_str());
  state_ = State::committed;
  // The old files may go only now: under an "applying" journal, a crash in this loop would bring
  // back just those entries whose saved file was left.
  for (const Entry& e : entries_) {
    unlinkIfThere(savedPath(e.target, id_));
    unlinkIfThere(stagedPath(e.target, id_));
  }
  unlinkIfThere(journalPath_);
  state_ = State::done;
  return true;
}

void RestoreTransaction::rollback() {
  // After a commit or an earlier rollback this does nothing, so the destructor cannot undo twice.
  if (state_ != State::staging && state_ != State::applying) return;
  std::vector<std::string> problems;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    undoEntry(it->target, !it->newFile.empty(), it->hadOld, id_, problems);
  }
  if (problems.empty()) unlinkIfThere(journalPath_);  // else the next start tries again
  state_ = State::done;
}

RestoreTransaction::Recovery RestoreTransaction::recover(const std::string& journalPath) {
  Recovery out;
  FileContents file = readWholeFile(journalPath);
  if (file.status == FileContents::Status::Missing) return out;
  out.found = true;
  // With exceptions turned off, broken text parses to a discarded value, which fails the
  // is_object() test below.
  nlohmann::json journal = nlohmann::json::parse(file.bytes.begin(), file.bytes.end(), nullptr, false);
  const bool wellFormed = journal.is_object() && journal.value("id", "").size() == 32 &&
                          isId(journal.value("id", "")) && journal.contains("entries") &&
                          journal["entries"].is_array() && journal.value("state", "") != "";
  if (file.status != FileContents::Status::Ok || !wellFormed) {
    out.problems.push_back("unreadable journal kept as " + moveAside(journalPath));
    return out;
  }
  const std::string id = journal["id"];
  out.state = journal["state"];
  for (auto it = journal["entries"].rbegin(); it != journal["entries"].rend(); ++it) {
    const nlohmann::json& e = *it;
    if (!e.is_object() || !e.contains("target") || !e["target"].is_string()) continue;
    const std::string target = e["target"];
    // A relative path would depend on the current folder of the process that happens to recover.
    if (!fs::path(target).is_absolute()) continue;
    if (out.state == "applying") {
      undoEntry(target, e.value("new", false), e.value("old", false), id, out.problems);
    } else {
      // In "staging" the targets are still old, in "committed" they are already new; either way
      // only the leftovers beside them go.
      unlinkIfThere(stagedPath(target, id));
      unlinkIfThere(savedPath(target, id));
    }
  }
  // The journal goes last, so a crash during recovery leaves it for the next start.
  if (out.problems.empty()) unlinkIfThere(journalPath);
  return out;
}

}  // namespace zanvo::setting
