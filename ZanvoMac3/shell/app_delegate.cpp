/*
 * Builds the running input method from the services it is given, reacts to sleep, wake, updates
 * and notification clicks, and takes it down again. Construction only checks and stores the
 * services; start() makes the server first and then the parts that listen for events. Config,
 * engine, indicators, event tap and appearance are required, so they are used without a test,
 * while the other services are optional and tested at each use. Callbacks capture the delegate
 * itself, so the destructor drops their sources before it closes the databases.
 */
#include "ZanvoMac3/shell/app_delegate.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <QObject>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/shell/document_folders.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/event_tap.h"
#include "ZanvoMac3/shell/indicators.h"
#include "ZanvoMac3/shell/installed_version_watch.h"
#include "ZanvoMac3/shell/settings_command_actions.h"
#include "ZanvoMac3/shell/updater.h"
#include "config/settings_command_receiver.h"
#include "engine/utils/executor.h"
#include "engine/utils/resource_locator.h"
#include "platform/command_bus.h"
#include "platform/desk/notifications.h"
#include "platform/desk/sleep_monitor.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::shell {

// The command bus as the delegate subscribes to it: a bus offers no way to
// unsubscribe, so the delegate's handlers go quiet when it dies.
class GuardedCommandBus final : public CommandBus {
 public:
  // The flag is shared and on the heap because the handlers left in the bus still read it after
  // this object is gone.
  explicit GuardedCommandBus(CommandBus& bus) : bus_(bus), alive_(std::make_shared<std::atomic<bool>>(true)) {}
  ~GuardedCommandBus() override { *alive_ = false; }

  void post(const BusMessage& message) override { bus_.post(message); }
  void subscribe(const std::string& name, Handler handler) override {
    // Captures the flag and the handler but not this object, so a message that arrives after the
    // guard's death finds the flag false and goes no further.
    bus_.subscribe(name, [alive = alive_, handler = std::move(handler)](const BusMessage& m) {
      if (*alive) handler(m);
    });
  }

 private:
  CommandBus& bus_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

namespace {

constexpr const char* kUpdateTitle = "尝试进行免注销更新";
constexpr const char* kUpdateText = "如果输入法更新后出现异常或无法使用，请注销系统重新登录以注册输入法。";

std::string defaultInfoFile() {
  // When the locator finds nothing, this still names a path in the resource folder; the file need
  // not exist there.
  return ResourceLocator::pathForResource("Info", "plist").value_or(ResourceLocator::resourceDir() + "/Info.plist");
}

}  // namespace

AppDelegate::AppDelegate(ShellServices services, ServerFactory makeServer)
    : services_(std::move(services)), makeServer_(std::move(makeServer)), signals_(std::make_unique<QObject>()) {
  // Throwing here means the destructor never runs on a half-equipped delegate, so it may use the
  // engine without a test.
  if (!services_.config || !services_.engine || !services_.indicators || !services_.eventTap ||
      !services_.appearance) {
    throw std::invalid_argument("AppDelegate needs config, engine, indicators, eventTap and appearance");
  }
  // Filled in before start(), where both the usage event and the version watch read this path.
  if (services_.infoFile.empty()) services_.infoFile = defaultInfoFile();
}

// The order matters: the receiver refers to the guarded bus and to the commands, so it goes before
// both. Closing the databases comes after the event sources are gone. This also runs after a
// start() that threw, when most of these pointers are still null and reset() does nothing.
AppDelegate::~AppDelegate() {
  versionWatch_.reset();
  signals_.reset();
  appearanceFollower_.reset();
  receiver_.reset();
  bus_.reset();
  commands_.reset();
  services_.engine->closeDatabase();
}

void AppDelegate::start() {
  ConfigManager& config = *services_.config;

  server_ = makeServer_ ? makeServer_(kConnectionName, kBundleIdentifier) : nullptr;
  // Thrown before anything is subscribed, shown or watched, so a failed start leaves no icon or
  // tap behind.
  if (!server_) throw std::runtime_error("no input method server: the input method cannot serve");

  candidates::refreshIsDark(config, *services_.appearance);

  // The commands exist even without a command bus; only the guard and the receiver depend on one.
  commands_ = std::make_unique<SettingsCommandActions>(*this);
  if (services_.commandBus) {
    bus_ = std::make_unique<GuardedCommandBus>(*services_.commandBus);
    receiver_ = std::make_unique<SettingsCommandReceiver>(*bus_, *commands_);
  }
  appearanceFollower_ = std::make_unique<candidates::AppearanceFollower>(
      *services_.appearance, mainQueue(), [this] { candidates::refreshIsDark(*services_.config, *services_.appearance); });

  services_.engine->cleanCache();

  if (config.touchBarSupport()) services_.indicators->showTouchBarItem();
  services_.indicators->showStatusItem();

  if (config.uploadCrashLog() && services_.usageTracker) {
    const auto version = InstalledVersionWatch::readInfoText(services_.infoFile, "CFBundleShortVersionString");
    // An unreadable version does not hold the event back; it is sent with an empty text.
    services_.usageTracker->track("app", "start", version.value_or(""));
  }

  // The last argument is what the watch calls when it notices a change. The program files default
  // to those of the running process, and the checks go to the general pool unless the services
  // bring their own executor.
  versionWatch_ = std::make_unique<InstalledVersionWatch>(
      services_.infoFile, services_.programFiles.value_or(InstalledVersionWatch::runningProgramFiles()),
      services_.backgroundChecks ? *services_.backgroundChecks : generalPool(), [this] { installedVersionChanged(); });
  versionWatch_->start();

  prepareDocumentFolders();

  if (services_.notifications) services_.notifications->removeAllDelivered();

  if (services_.sleepMonitor) {
    // signals_ is the context object of these connections: Qt drops them when it is destroyed, so
    // none can reach a dead delegate.
    QObject::connect(services_.sleepMonitor, &desk::SleepMonitor::willSleep, signals_.get(),
                     [this] { systemGoingToSleep(); });
    QObject::connect(services_.sleepMonitor, &desk::SleepMonitor::didWake, signals_.get(),
                     [this] { systemDidWake(); });
  }
  if (services_.notifications) {
    QObject::connect(services_.notifications, &desk::Notifications::activated, signals_.get(),
                     [this](const QString& identifier) { notificationActivated(identifier.toStdString()); });
  }

  // With noNeedAccess on, an untrusted start stays silent: neither the window nor the console line
  // appears.
  if (!accessTrusted() && !config.noNeedAccess()) {
    if (accessGrantable()) {
      openAccessWindow();
    } else {
      console(kTapsInFieldsOnlyLine);
    }
  }
  installEventTap();

  services_.engine->warmUp();
}

bool AppDelegate::accessTrusted() const {
  // An answer supplied by the services wins; otherwise the process finds out for itself.
  // accessGrantable follows the same rule.
  return services_.accessTrusted ? services_.accessTrusted() : keyboardWatchAllowed();
}

bool AppDelegate::accessGrantable() const {
  return services_.accessGrantable ? services_.accessGrantable() : keyboardWatchGrantable();
}

void AppDelegate::installEventTap() {
  EventTap& tap = *services_.eventTap;
  if (tap.isWorking()) return;
  // A tap that has stopped working is removed before trust is checked, so it does not linger when
  // access has been withdrawn.
  tap.remove();
  if (!accessTrusted()) return;
  tap.install();
}

void AppDelegate::removeEventTap() { services_.eventTap->remove(); }

// The qualified name reaches the free function; without it the member of the same name would hide
// it.
void AppDelegate::prepareDocumentFolders() { shell::prepareDocumentFolders(*services_.config); }

void AppDelegate::openAccessWindow() { services_.indicators->openAccessWindow(); }

void AppDelegate::systemGoingToSleep() {
  console(kSleepLine);
  services_.engine->closeDatabase();
  removeEventTap();
}

void AppDelegate::systemDidWake() {
  console(kWakeLine);
  services_.engine->reloadDatabase();
  // installEventTap leaves a working tap alone, so the old one must be removed first for waking to
  // bring a new one.
  removeEventTap();
  installEventTap();
  candidates::refreshIsDark(*services_.config, *services_.appearance);
  services_.config->loadConfig();
  services_.engine->resetInputStrategy();
  services_.engine->cleanDatabaseCache();
  services_.indicators->loadClickSound();
}

void AppDelegate::installedVersionChanged() {
  if (services_.notifications) services_.notifications->deliver({QString(), kUpdateTitle, QString(), kUpdateText});
  console("another version of the input method was installed: ending so that it starts");
  // The handover comes before the end, while this process is still there to do it. Both steps are
  // optional services; without terminate the process runs on.
  if (services_.handOverToInstalledVersion) services_.handOverToInstalledVersion();
  if (services_.terminate) services_.terminate("another version was installed");
}

void AppDelegate::inputMethodBusLost() {
  console("the input method bus is gone: ending");
  if (services_.terminate) services_.terminate("the input method bus is gone");
}

void AppDelegate::notificationActivated(const std::string& identifier) {
  // Other identifiers are ignored, and so is the click when there is no updater.
  if (identifier == kUpdateNotification && services_.updater) services_.updater->checkForUpdates();
}

void AppDelegate::console(const std::string& line) const {
  if (services_.console) {
    services_.console(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace zanvo::shell
