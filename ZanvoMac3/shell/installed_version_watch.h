// InstalledVersionWatch: notices that another version of the input method
// was installed over the running one, so that the program can end and let
// the new one start.
//
// The running version is "CFBundleVersion" of the information file (the
// "Info.plist" that the build writes among the resources) as read when the
// watch is made. Every kInterval a check reads the file again on the
// background executor; when both versions are texts and differ (newer or
// older alike), `changed` runs kNoticeDelay later on the main queue, once:
// the watch then stops. A missing or unreadable file, or a version that is
// no text, ends a check silently.
//
// Thread-safety: make, start and stop it on the main thread. A check under
// way when the watch dies posts nothing.
#ifndef ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_
#define ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imhost/main_queue.h"

namespace zanvo {

class Executor;

namespace shell {

class InstalledVersionWatch {
 public:
  static constexpr std::chrono::milliseconds kInterval{2000};
  static constexpr std::chrono::milliseconds kNoticeDelay{500};
  static constexpr const char* kVersionKey = "CFBundleVersion";

  // `checks` must outlive the watch.
  InstalledVersionWatch(std::string infoFile, Executor& checks, std::function<void()> changed);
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

 private:
  struct Shared;
  void submitCheck();

  std::string infoFile_;
  Executor& checks_;
  std::optional<std::string> running_;
  std::shared_ptr<Shared> shared_;
  RepeatingTimer timer_;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_INSTALLED_VERSION_WATCH_H_
