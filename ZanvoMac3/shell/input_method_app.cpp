#include "ZanvoMac3/shell/input_method_app.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/mac_shortcut_executor.h"
#include "ZanvoMac3/controller/modifier_tracker.h"
#include "ZanvoMac3/controller/window_engine.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/key_logger.h"
#include "ZanvoMac3/shell/shipped_code_table.h"
#include "engine/utils/executor.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "ZanvoMac3/indicators/desk_indicators.h"
#include "ZanvoMac3/indicators/text_hint_surface.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/event_tap.h"
#include "ZanvoMac3/shell/graceful_shutdown.h"
#include "ZanvoMac3/shell/indicators.h"
#include "ZanvoMac3/shell/input_menu.h"
#include "ZanvoMac3/shell/termination_signals.h"
#include "ZanvoMac3/shell/updater.h"
#include "ZanvoMac3/shell/x11_event_tap.h"
#include "config/shortcut_store.h"
#include "engine/database/ze_database.h"
#include "engine/utils/resource_locator.h"
#include "platform/console_log.h"
#include "config/settings_command.h"
#include "platform/dbus_command_bus.h"
#include "platform/dbus_sender_watch.h"
#include "platform/desk/appearance.h"
#include "platform/desk/notifications.h"
#include "platform/desk/program_names.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/desk/sleep_monitor.h"
#include "platform/desk/sound_player.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/qt_main_queue.h"
#include "platform/imhost/user_defaults.h"
#include "platform/x11/focused_program.h"
#include "platform/x11/window_backdrop.h"
#include "platform/in_process_command_bus.h"

namespace zanvo::shell {
namespace {

constexpr const char* kDisplayName = "赞沃输入法";

// The input method registers no global hot key: its menu's shortcuts reach
// it as keys of its clients.
class NoHotKeys final : public HotKeyRegistrar {
 public:
  bool registerHotKey(const Shortcut&, Callback, Callback) override { return true; }
  void unregisterHotKey(const Shortcut&) override {}
};

}  // namespace

// Declared in the order they are made; destroyed the other way round.
struct InputMethodApp::Parts {
  explicit Parts(AppOptions o) : options(std::move(o)) {}

  AppOptions options;
  QtMainQueue queue;
  ScopedMainQueue installed{queue};
  std::shared_ptr<ConfigManager> config;
  std::unique_ptr<ZanvoIMEngine> engine;
  std::unique_ptr<KeyLogger> keyLogger;
  std::unique_ptr<WrapperEngineControl> engineControl;

  std::unique_ptr<desk::Appearance> appearance;
  std::unique_ptr<desk::ScreenReader> screenReader;
  desk::QtScreens screens;
  candidates::QtTextMeasurer measurer;
  std::unique_ptr<WindowEngine> windowEngine;
  candidates::CandidateContext windowContext;
  desk::DesktopWorkspace workspace;
  InputSourceMonitor inputSources;
  desk::CanberraSoundPlayer player{{.maxPending = 8, .applicationName = kDisplayName}};
  std::unique_ptr<indicators::DeskIndicators> indicators;
  NoUpdater updater;
  NoUsageTracker usageTracker;
  NoHotKeys hotKeys;
  std::unique_ptr<ShortcutStore> shortcuts;
  std::unique_ptr<InputMenu> menu;
  ControllerContext context;
  ModifierFlagsTracker tracker{context};
  X11EventTap eventTap{tracker};
  desk::ProgramNames programNames;

  std::unique_ptr<InProcessCommandBus> localBus;
  std::unique_ptr<DBusSenderWatch> senderWatch;
  std::unique_ptr<desk::Notifications> notifications;
  std::unique_ptr<desk::SleepMonitor> sleepMonitor;

  // Without resources the candidate list says so only where a window or
  // IBus's panel shows it (none under a compositor without a panel): the
  // desktop's notifications say it too, once, as the typist comes. Where
  // no notification service runs either (a plain sway) and the candidates
  // go to the panel, a window of ours says it: it takes the keyboard, once.
  bool toldMissingResources = false;
  std::unique_ptr<QMessageBox> missingResourcesWindow;
  desk::NotificationMessage missingResourcesNotice() const {
    return {QStringLiteral("resources_missing"),
            QString::fromUtf8(ZanvoIMEngine::kMissingResourcesText.data(),
                              static_cast<qsizetype>(ZanvoIMEngine::kMissingResourcesText.size())),
            QString(),
            QStringLiteral("在 %1 里找不到它的词库。重新安装之前，回车键输入已键入的字母。")
                .arg(QString::fromStdString(ResourceLocator::resourceDir()))};
  }
  void tellMissingResources() {
    if (toldMissingResources || !engine->resourcesMissing()) return;
    toldMissingResources = true;
    if (notifications) {
      notifications->deliver(missingResourcesNotice());
    } else {
      showMissingResourcesWindow();
    }
  }
  void showMissingResourcesWindow() {
    if (!ibus || !ibus->panel() || missingResourcesWindow) return;
    const desk::NotificationMessage notice = missingResourcesNotice();
    missingResourcesWindow = std::make_unique<QMessageBox>(QMessageBox::Warning, notice.title, notice.title);
    missingResourcesWindow->setInformativeText(notice.body);
    missingResourcesWindow->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    missingResourcesWindow->show();
  }

  std::unique_ptr<GracefulShutdown> shutdown;
  std::unique_ptr<TerminationSignals> termination;
  // Outlives the server it makes, which the delegate owns.
  std::unique_ptr<IBusFrontEnd> ibus;
  std::unique_ptr<AppDelegate> delegate;

  // The constructor's steps, one concern each, in this order: a later one
  // uses what the earlier ones made.
  // The settings, the engine wrapper, its key statistics and its control.
  void makeEngine();
  // The desktop's appearance and screen reader.
  void watchDesktop(QDBusConnection& session);
  // What the candidate windows draw with.
  void makeWindowContext();
  // The IBus bridge, when the options ask to serve through IBus.
  void makeIBusFrontEnd();
  // What every controller works with, then the helpers that need the
  // indicators.
  void fillControllerContext(candidates::CandidateBarHolder& window);
  void makeIndicators();
  void fillControllerHelpers();
  void makeMenu(candidates::CandidateBarHolder& window);
  // The application shell's services, with the settings program's channel.
  ShellServices shellServices(QDBusConnection& session, candidates::CandidateBarHolder& window);
  void connectSettingsProgram(QDBusConnection& session, ShellServices& s);
  // The orderly end, on a signal or the shell's word.
  void makeShutdown(ShellServices& s);
  // IBus's servers, else the options', else in-process clients'.
  AppDelegate::ServerFactory serverFactory();
};

InputMethodApp::InputMethodApp(AppOptions options) : parts_(std::make_unique<Parts>(std::move(options))) {
  Parts& p = *parts_;
  p.makeEngine();
  QDBusConnection session = QDBusConnection::sessionBus();
  p.watchDesktop(session);
  p.makeWindowContext();
  if (p.options.ibus) p.makeIBusFrontEnd();
  candidates::CandidateBarHolder& window = candidates::CandidateBarHolder::createShared(
      p.windowContext, p.ibus ? p.ibus->barFactory(p.windowContext) : candidates::CandidateBarHolder::BarFactory{});
  p.fillControllerContext(window);
  p.makeIndicators();
  p.fillControllerHelpers();
  p.makeMenu(window);
  ShellServices services = p.shellServices(session, window);
  p.makeShutdown(services);
  p.delegate = std::make_unique<AppDelegate>(std::move(services), p.serverFactory());
}

void InputMethodApp::Parts::makeEngine() {
  config = ConfigManager::shared();
  ZanvoIMEngine::StartSteps steps;
  if (options.learningExecutor) steps.learningExecutor = options.learningExecutor;
  engine = std::make_unique<ZanvoIMEngine>(config, std::move(steps));
  // An installation without its resources (a copy of the programs alone)
  // says so in every candidate list, and here.
  if (!ResourceLocator::haveResources()) {
    tellUser("ZanvoMac3: its resources are missing from " + ResourceLocator::resourceDir() +
             "; install the input method again");
    engine->setResourcesMissing();
  }
  keyLogger = std::make_unique<KeyLogger>(config, ZEDatabase::shared(),
                                          [] { return std::chrono::system_clock::now(); });
  engine->setKeyLogger(keyLogger.get());
  engineControl = std::make_unique<WrapperEngineControl>(*engine, ZEDatabase::shared(), config);
}

void InputMethodApp::Parts::watchDesktop(QDBusConnection& session) {
  appearance = std::make_unique<desk::PortalAppearance>(session);
  screenReader = std::make_unique<desk::AtspiScreenReader>(session);
}

void InputMethodApp::Parts::makeWindowContext() {
  windowEngine = std::make_unique<WindowEngine>(*engine);
  windowContext.config = config.get();
  windowContext.screens = &screens;
  windowContext.screenReader = screenReader.get();
  windowContext.queue = &queue;
  windowContext.measurer = &measurer;
  windowContext.engine = windowEngine.get();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    windowContext.showPainted = [](QWidget& window, const QImage& picture) {
      return window.windowHandle() && x11::setWindowBackdrop(*window.windowHandle(), picture);
    };
  }
}

void InputMethodApp::Parts::makeIBusFrontEnd() {
  IBusFrontEnd::Options o;
  o.mode = *options.ibus;
  o.panel = options.ibusPanel.value_or(IBusFrontEnd::panelWanted());
  o.program = QCoreApplication::applicationFilePath().toStdString();
  o.version = QCoreApplication::applicationVersion().toStdString();
  o.icon = ResourceLocator::pathForResource("zanvo-ibus", "svg").value_or("");
  o.config = config;
  o.primaryHeight = [this] { return screens.primaryHeight(); };
  // The X11 window class names a context's program where GTK does not;
  // under Wayland the X server (XWayland) knows only some windows.
  if (!o.panel) o.focusedProgramName = [] { return x11::focusedProgramName(); };
  o.terminate = [this](const std::string& reason) {
    if (shutdown) shutdown->run(reason);
  };
  // Under IBus this input method is the selected source while the daemon
  // has our engine enabled.
  o.engineEnabled = [this](bool enabled) {
    inputSources.setSourceSelected(AppDelegate::kBundleIdentifier, enabled);
    if (enabled) tellMissingResources();
  };
  ibus = std::make_unique<IBusFrontEnd>(std::move(o), context);
}

void InputMethodApp::Parts::fillControllerContext(candidates::CandidateBarHolder& window) {
  context.engine = engine.get();
  context.window = &window;
  context.windowContext = &windowContext;
  context.defaults = &UserDefaults::standard();
  context.keyLogger = keyLogger.get();
}

void InputMethodApp::Parts::makeIndicators() {
  indicators::DeskIndicatorsServices shown;
  shown.config = config;
  shown.context = &context;
  shown.inputSources = &inputSources;
  shown.screens = &screens;
  shown.screenReader = screenReader.get();
  shown.queue = &queue;
  shown.player = &player;
  shown.measurer = &measurer;
  shown.workspace = &workspace;
  shown.updater = &updater;
  shown.showPainted = windowContext.showPainted;
  shown.accessTrusted = [this] { return delegate ? delegate->accessTrusted() : keyboardWatchAllowed(); };
  // Where the candidates go to the panel (Wayland) a window of ours would be
  // a desktop window that takes the keyboard: the hint goes there too.
  if (ibus && ibus->panel()) {
    shown.makeHintSurface = [ibus = ibus.get()] {
      return std::make_unique<indicators::TextHintSurface>([ibus](const std::string& t) { ibus->showHint(t); },
                                                           [ibus](const std::string& t) { ibus->hideHint(t); });
    };
  }
  indicators = std::make_unique<indicators::DeskIndicators>(std::move(shown));
  windowContext.listener = &indicators->touchBar();
  context.sound = indicators.get();
  context.modeDisplay = indicators.get();
  context.touchBar = indicators.get();
}

void InputMethodApp::Parts::fillControllerHelpers() {
  context.executorFactory = MacShortcutExecutor::factory(context, {&workspace, {}});
  context.tracker = &tracker;
  context.programNames = [this](const std::string& program) { return programNames.namesOf(program); };
  // A controller that activates makes sure the tap works (after a lost X
  // connection, a new one).
  tracker.setTapInstaller([this] {
    if (delegate) delegate->installEventTap();
  });
}

void InputMethodApp::Parts::makeMenu(candidates::CandidateBarHolder& window) {
  shortcuts = std::make_unique<ShortcutStore>(*config, hotKeys);
  InputMenu::Services services;
  services.config = config;
  services.shortcuts = shortcuts.get();
  services.workspace = &workspace;
  services.indicators = indicators.get();
  services.engine = engineControl.get();
  services.wrapper = engine.get();
  services.window = &window;
  services.screenReaderRunning = [reader = screenReader.get()] { return reader->isEnabled(); };
  services.updater = &updater;
  services.importCodeTable = shippedCodeTableImport(config->paths().dataFolder(), queue, generalPool());
  menu = std::make_unique<InputMenu>(std::move(services));
  indicators->setMenu(menu.get());
}

ShellServices InputMethodApp::Parts::shellServices(QDBusConnection& session, candidates::CandidateBarHolder& window) {
  ShellServices s;
  s.config = config;
  s.engine = engineControl.get();
  s.indicators = indicators.get();
  s.eventTap = &eventTap;
  s.appearance = appearance.get();
  connectSettingsProgram(session, s);
  if (options.followSleep) {
    sleepMonitor = std::make_unique<desk::LogindSleepMonitor>(QDBusConnection::systemBus(), kDisplayName,
                                                              "closing its databases before sleep");
    s.sleepMonitor = sleepMonitor.get();
  }
  s.updater = &updater;
  s.usageTracker = &usageTracker;
  s.reloadCandidatePanel = [&window] { window.reload(); };
  if (ibus) s.handOverToInstalledVersion = [ibus = ibus.get()] { ibus->handOverToInstalledVersion(); };
  return s;
}

void InputMethodApp::Parts::connectSettingsProgram(QDBusConnection& session, ShellServices& s) {
  if (options.sessionBus && session.isConnected()) {
    s.commandBus = &sessionCommandBus();
    senderWatch = std::make_unique<DBusSenderWatch>(session);
    s.senderWatch = senderWatch.get();
    notifications = std::make_unique<desk::FreedesktopNotifications>(session, kDisplayName);
    QObject::connect(notifications.get(), &desk::Notifications::notShown, [this](const QString& identifier) {
      if (identifier == missingResourcesNotice().identifier) showMissingResourcesWindow();
    });
    s.notifications = notifications.get();
  } else {
    if (options.sessionBus) std::fprintf(stderr, "no session bus: the settings program cannot reach the input method\n");
    localBus = std::make_unique<InProcessCommandBus>();
    s.commandBus = localBus.get();
  }
  // The settings program shows what our own saves changed (a boot button's
  // #繁简切换, a menu item); said from the main queue, whatever thread saved.
  config->setSaveAnnouncer([bus = s.commandBus, &queue = queue] {
    queue.post([bus] {
      bus->post(BusMessage{std::string(kSettingsReplyChannel), std::string(kConfigSavedReply), {}});
    });
  });
}

void InputMethodApp::Parts::makeShutdown(ShellServices& s) {
  shutdown = std::make_unique<GracefulShutdown>(GracefulShutdown::Steps{
      .endComposition =
          [this] {
            if (ibus) ibus->endComposition();
          },
      .flushKeyStatistics = [this] { keyLogger->flush(); },
      .drainLearning = [this](std::chrono::milliseconds limit) { return engine->finishLearning(limit); },
      .closeDatabases = [] { ZEDatabase::shared().closeDatabase(); },
      .quit = [](int code) { QCoreApplication::exit(code); },
      .beginning = options.ending,
      .console = {},
  });
  s.terminate = [shutdown = shutdown.get()](const std::string& reason) { shutdown->run(reason); };
  termination = std::make_unique<TerminationSignals>([shutdown = shutdown.get()](int signal) {
    shutdown->run(signal == SIGINT ? "SIGINT" : "SIGTERM");
  });
}

AppDelegate::ServerFactory InputMethodApp::Parts::serverFactory() {
  if (ibus) {
    return [ibus = ibus.get()](const std::string& connection, const std::string& program) {
      return ibus->makeServer(connection, program);
    };
  }
  if (options.makeServer) return options.makeServer;
  return [this](const std::string& connection, const std::string& program) {
    return std::make_unique<ImServer>(connection, program, ZanvoController::factory(context));
  };
}

InputMethodApp::~InputMethodApp() {
  Parts& p = *parts_;
  // The menu's and the boot lines' last saves are written before the end.
  p.config->waitForSaves();
  p.config->setSaveAnnouncer({});
  if (p.delegate && p.delegate->server()) p.delegate->server()->setMenuProvider(nullptr);
  p.delegate.reset();
  p.termination.reset();
  candidates::CandidateBarHolder::destroyShared();
}

void InputMethodApp::start() {
  Parts& p = *parts_;
  p.delegate->start();
  p.delegate->server()->setMenuProvider(p.menu.get());
  // Only our own clients: this input method is the selected one.
  if (!p.options.hostReportsInputSources && !p.ibus) {
    p.inputSources.setSourceSelected(AppDelegate::kBundleIdentifier, true);
  }
}

int InputMethodApp::run() {
  if (!parts_->delegate->server()) start();
  return QApplication::exec();
}

AppDelegate& InputMethodApp::delegate() { return *parts_->delegate; }
ImServer& InputMethodApp::server() { return *parts_->delegate->server(); }
ZanvoIMEngine& InputMethodApp::engine() { return *parts_->engine; }
ControllerContext& InputMethodApp::controllerContext() { return parts_->context; }
GracefulShutdown& InputMethodApp::shutdown() { return *parts_->shutdown; }
InputSourceMonitor& InputMethodApp::inputSources() { return parts_->inputSources; }

}  // namespace zanvo::shell
