// FolderLock: an exclusive flock(2) of a folder, held while the object
// lives. Both programs take it around each save of the data folder's
// settings files, so that neither reads a file in the middle of the other's
// read and write.
//
// The wait is bounded: a holder stopped inside its save (a debugger, a
// suspended job) must not freeze the other program. flock has no timed
// form, so when the lock is taken a helper thread waits in flock and the
// caller waits for that thread until `limit`; past it the caller goes on
// without the lock (timedOut) and the helper lets the lock go as soon as it
// gets it. While such a helper of a folder still waits, later locks of that
// folder do not wait again (stillStuck): the holder has not moved.
//
// Thread-safety: one object belongs to one thread; objects of any thread and
// process exclude each other (flock is per open file).
#ifndef ZANVO_CONFIG_FOLDER_LOCK_H_
#define ZANVO_CONFIG_FOLDER_LOCK_H_

#include <chrono>
#include <string>

namespace zanvo {

class FolderLock {
 public:
  enum class Outcome {
    held,        // the lock is ours
    timedOut,    // another holder kept it past the limit
    stillStuck,  // an earlier wait of this folder has not ended yet
    failed,      // the folder could not be opened or locked (error())
  };

  FolderLock(const std::string& folder, std::chrono::milliseconds limit);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool held() const { return outcome_ == Outcome::held; }
  // errno of the failure (failed only).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::failed;
  int error_ = 0;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_FOLDER_LOCK_H_
