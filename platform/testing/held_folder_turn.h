// HeldFolderTurn: a test holding the save turn of a data folder (its
// flock(2)), as the settings program does inside its save, until release()
// or the end of the object. someoneWaits() tells, from /proc/locks, whether
// a save of another open file waits for the turn now.
//
// Thread-safety: one thread.
#ifndef ZANVO_PLATFORM_TESTING_HELD_FOLDER_TURN_H_
#define ZANVO_PLATFORM_TESTING_HELD_FOLDER_TURN_H_

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace zanvo::testing {

class HeldFolderTurn {
 public:
  explicit HeldFolderTurn(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    struct stat st {};
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0;
    inode_ = st.st_ino;
  }
  ~HeldFolderTurn() { release(); }
  HeldFolderTurn(const HeldFolderTurn&) = delete;
  HeldFolderTurn& operator=(const HeldFolderTurn&) = delete;

  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
  }
  // A waiter's line in /proc/locks: "1: -> FLOCK  ADVISORY  WRITE ... 08:01:<inode> 0 EOF".
  bool someoneWaits() const {
    std::ifstream locks("/proc/locks");
    const std::string tail = ":" + std::to_string(inode_) + " ";
    for (std::string line; std::getline(locks, line);) {
      if (line.find("-> FLOCK") != std::string::npos && line.find(tail) != std::string::npos) return true;
    }
    return false;
  }

 private:
  int fd_;
  bool held_ = false;
  ino_t inode_ = 0;
};

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_TESTING_HELD_FOLDER_TURN_H_
