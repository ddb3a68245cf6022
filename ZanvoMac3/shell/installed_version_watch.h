// InstalledVersionWatch: notices that another version of the input method
// was installed over the running one, so that the program can end and let
// the new one start.
//
// Two marks of the installed program are compared with what they were when
// the watch was made: "CFBundleVersion" of the information file (the
// "Info.plist" that the build writes among the resources), and the identity
// (device, inode, size, modification time) of each of the program's own
// files: another build of the same version, or a package's next revision,
// replaces or rewrites them. Every kInterval a check reads both again on the
// background executor; when the versions are texts and differ (newer or
// older alike), or a program file that exists is another file now,
// `changed` runs kNoticeDelay later on the main queue, once: the watch then
// stops. A missing or unreadable file, or a version that is no text, ends a
// check silently (an install may be under way, or the program removed).
//
// Thread-safety: make, start and stop it on the main thread. A check under
// way when the watch dies posts nothing.
#ifndef ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_
#define ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imhost/main_queue.h"

namespace zanvo {

class Executor;

namespace shell {

class InstalledVersionWatch {
 public:
  static constexpr std::chrono::milliseconds kInterval{2000};
  static constexpr std::chrono::milliseconds kNoticeDelay{500};
  static constexpr const char* kVersionKey = "CFBundleVersion";

  // One file as found on the disk.
  struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const;
  };

  // `checks` must outlive the watch. `programFiles`: the files whose
  // replacement is another install (runningProgramFiles()).
  InstalledVersionWatch(std::string infoFile, std::vector<std::string> programFiles, Executor& checks,
                        std::function<void()> changed);
  ~InstalledVersionWatch();
  InstalledVersionWatch(const InstalledVersionWatch&) = delete;
  InstalledVersionWatch& operator=(const InstalledVersionWatch&) = delete;

  // The repeating check on mainQueue(); replaces a timer started before.
  void start();
  void stop();
  bool isRunning() const { return timer_.isValid(); }

  // The version read at construction; none when it could not be read.
  const std::optional<std::string>& runningVersion() const { return running_; }
  // "CFBundleVersion" of the file now; none when it cannot be read.
  static std::optional<std::string> readVersion(const std::string& infoFile);
  // The text under `key` of an information file; none when the file cannot
  // be read or the value is no text.
  static std::optional<std::string> readInfoText(const std::string& infoFile, const std::string& key);
  // The file at `path` now; none when it cannot be read.
  static std::optional<FileIdentity> identityOf(const std::string& path);
  // The running program and the shared libraries it loaded from its own
  // folder (an install puts the project's libraries beside the program).
  static std::vector<std::string> runningProgramFiles();

 private:
  struct Shared;
  struct ProgramFile {
    std::string path;
    FileIdentity identity;
  };
  void submitCheck();

  std::string infoFile_;
  Executor& checks_;
  std::optional<std::string> running_;
  std::vector<ProgramFile> programFiles_;
  std::shared_ptr<Shared> shared_;
  RepeatingTimer timer_;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_
