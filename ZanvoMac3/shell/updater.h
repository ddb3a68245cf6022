// Updater and UsageTracker: where a software-update service and usage
// events would plug in. This system has neither (updates come with the
// distribution's packages): NoUpdater finds no update and has no schedule,
// NoUsageTracker sends nothing.
#ifndef ZANVO_ZANVOMAC3_SHELL_UPDATER_H_
#define ZANVO_ZANVOMAC3_SHELL_UPDATER_H_

#include <optional>
#include <string>

namespace zanvo::shell {

class Updater {
 public:
  virtual ~Updater() = default;
  // The user asked (the menu's update entry, a click on the update notice).
  virtual void checkForUpdates() = 0;
  // Seconds between automatic checks (0: none); none when the service keeps
  // no schedule.
  virtual std::optional<double> updateCheckInterval() const { return std::nullopt; }
  virtual void setUpdateCheckInterval(double seconds) { (void)seconds; }
};

class NoUpdater final : public Updater {
 public:
  void checkForUpdates() override {}
};

class UsageTracker {
 public:
  virtual ~UsageTracker() = default;
  virtual void track(const std::string& category, const std::string& action, const std::string& name) = 0;
};

class NoUsageTracker final : public UsageTracker {
 public:
  void track(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_UPDATER_H_
