// ShellServices: everything the application shell (AppDelegate, the
// settings commands, the input menu) works with, each behind an interface
// so that tests hand in fakes. The program fills it in main; every object
// must outlive the shell.
#ifndef ZANVO_ZANVOMAC3_SHELL_SHELL_SERVICES_H_
#define ZANVO_ZANVOMAC3_SHELL_SHELL_SERVICES_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zanvo {

class CommandBus;
class ConfigManager;
class Executor;
class SenderWatch;

namespace desk {
class Appearance;
class Notifications;
class SleepMonitor;
}  // namespace desk

namespace shell {

class EngineControl;
class EventTap;
class Indicators;
class Updater;
class UsageTracker;

struct ShellServices {
  // Required.
  std::shared_ptr<ConfigManager> config;
  EngineControl* engine = nullptr;
  Indicators* indicators = nullptr;
  EventTap* eventTap = nullptr;
  desk::Appearance* appearance = nullptr;

  // Optional: absent services are left out.
  CommandBus* commandBus = nullptr;  // the settings program's channel
  SenderWatch* senderWatch = nullptr;
  desk::Notifications* notifications = nullptr;
  desk::SleepMonitor* sleepMonitor = nullptr;
  Updater* updater = nullptr;
  UsageTracker* usageTracker = nullptr;
  // The candidate window rebuilt from the settings.
  std::function<void()> reloadCandidatePanel;

  // Whether the desktop lets the input method watch the keyboard; absent:
  // keyboardWatchAllowed().
  std::function<bool()> accessTrusted;
  // Whether the user could give that access here at all (an X11 session);
  // absent: keyboardWatchGrantable(). Where it cannot be given, the start
  // opens no window that asks for it.
  std::function<bool()> accessGrantable;
  // Where the installed-version check runs; null: the general pool.
  Executor* backgroundChecks = nullptr;
  // The information file with the version; empty: the resource "Info.plist".
  std::string infoFile;
  // The installed program's files, whose replacement is another install;
  // absent: the running program's own (InstalledVersionWatch).
  std::optional<std::vector<std::string>> programFiles;
  // Console lines; absent: standard error.
  std::function<void(const std::string&)> console;
  // Runs as the process ends for another installed version, before
  // terminate: hands the typist over to that version; absent: nothing.
  std::function<void()> handOverToInstalledVersion;
  // Ends the process in order (GracefulShutdown::run); absent: nothing.
  std::function<void(const std::string& reason)> terminate;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_SHELL_SERVICES_H_
