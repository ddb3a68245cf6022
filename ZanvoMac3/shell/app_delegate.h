// AppDelegate: the input method's application shell. start() brings the
// process up in this order:
//    1. (the accessibility role description has no counterpart here)
//    2. the input method server, from the exec mode's factory, connection
//       "ZanvoMac_4_Connection", program "com.qerdo.inputmethod.ZanvoMac3"
//    3. the dark-mode flag from the skin setting
//    4. the settings program's command channel; the desktop's appearance,
//       followed 1.0 s after each change
//    5. the engine wrapper's cache cleared
//    6. the touch bar's control-strip item, when touchBarSupport is on
//    7. the status item (shown when statusBarHint is on)
//    8. a usage event, when uploadCrashLog is on (the tracker sends nothing)
//    9. the installed-version watch, every 2.0 s
//   10. the document folders
//   11. earlier notifications removed
//   12. sleep and wake followed
//   13. clicks on our notifications followed
//   14. the permission window, when the keyboard cannot be watched,
//       noNeedAccess is off and the user could give the access here; where
//       no one can (Wayland), a console line says taps switch only inside
//       input fields, and no window asks for what cannot be given
//   15. the event tap
//   16. one warm-up query
//
// Sleep closes the databases and removes the tap; wake reopens the
// databases, makes a new tap, refreshes the dark-mode flag, reloads the
// configuration, makes a new strategy, empties the caches and reloads the
// click sound last. Another installed version delivers "尝试进行免注销更新",
// hands the typist over to it (services.handOverToInstalledVersion) and
// ends the process in order (services.terminate), in place of killing
// it. A click on the "update_alert" notification asks the updater.
//
// The destructor stops the version watch, closes the databases and stops
// following every source; the command channel's subscription goes quiet.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_APP_DELEGATE_H_
#define ZANVO_ZANVOMAC3_SHELL_APP_DELEGATE_H_

#include <functional>
#include <memory>
#include <string>

#include "ZanvoMac3/shell/shell_services.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/im_server.h"

class QObject;

namespace zanvo {

class SettingsCommandReceiver;

namespace candidates {
class AppearanceFollower;
}

namespace shell {

class GuardedCommandBus;
class InstalledVersionWatch;
class SettingsCommandActions;

class AppDelegate {
 public:
  static constexpr const char* kConnectionName = "ZanvoMac_4_Connection";
  static constexpr const char* kBundleIdentifier = "com.qerdo.inputmethod.ZanvoMac3";
  static constexpr const char* kUpdateNotification = "update_alert";
  static constexpr const char* kSleepLine = "system going to sleep, releasing database and CGEvent tap";
  static constexpr const char* kWakeLine = "system back from sleep, reconnecting database and CGEvent tap";
  static constexpr const char* kTapsInFieldsOnlyLine =
      "this desktop lets no program watch the keyboard: modifier taps switch only inside input fields";

  // Makes the exec mode's server with the connection and program names.
  using ServerFactory = std::function<std::unique_ptr<ImServer>(const std::string& connectionName,
                                                                const std::string& programName)>;

  AppDelegate(ShellServices services, ServerFactory makeServer);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The start-up above. Throws std::runtime_error when the factory makes no
  // server: the process cannot serve without one.
  void start();

  ImServer* server() const { return server_.get(); }
  const ShellServices& services() const { return services_; }
  ConfigManager& config() const { return *services_.config; }

  // Whether the desktop lets the input method watch the keyboard (asks
  // nobody, shows nothing).
  bool accessTrusted() const;
  // Whether the user could give that access here.
  bool accessGrantable() const;
  // Installs the tap unless a working one exists; none while untrusted.
  void installEventTap();
  void removeEventTap();
  void prepareDocumentFolders();
  void openAccessWindow();

  void systemGoingToSleep();
  void systemDidWake();
  // The installed version changed: the notice, then the orderly end.
  void installedVersionChanged();
  // The front end lost the input method's bus (the IBus daemon went away):
  // the process cannot serve any more and ends in order.
  void inputMethodBusLost();
  void notificationActivated(const std::string& identifier);

  void console(const std::string& line) const;

 private:
  ShellServices services_;
  ServerFactory makeServer_;
  std::unique_ptr<ImServer> server_;
  std::unique_ptr<GuardedCommandBus> bus_;
  std::unique_ptr<SettingsCommandActions> commands_;
  std::unique_ptr<SettingsCommandReceiver> receiver_;
  std::unique_ptr<candidates::AppearanceFollower> appearanceFollower_;
  std::unique_ptr<InstalledVersionWatch> versionWatch_;
  // The receiver of the Qt signals followed; destroying it stops them.
  std::unique_ptr<QObject> signals_;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_APP_DELEGATE_H_
