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
};

InputMethodApp::InputMethodApp(AppOptions options) : parts_(std::make_unique<Parts>(std::move(options))) {
  Parts& p = *parts_;
  p.config = ConfigManager::shared();

  ZanvoIMEngine::StartSteps steps;
  if (p.options.learningExecutor) steps.learningExecutor = p.options.learningExecutor;
  p.engine = std::make_unique<ZanvoIMEngine>(p.config, std::move(steps));
  // An installation without its resources (a copy of the programs alone)
  // says so in every candidate list, and here.
  if (!ResourceLocator::haveResources()) {
    tellUser("ZanvoMac3: its resources are missing from " + ResourceLocator::resourceDir() +
             "; install the input method again");
    p.engine->setResourcesMissing();
  }
  p.keyLogger = std::make_unique<KeyLogger>(p.config, ZEDatabase::shared(),
                                            [] { return std::chrono::system_clock::now(); });
  p.engine->setKeyLogger(p.keyLogger.get());
  p.engineControl = std::make_unique<WrapperEngineControl>(*p.engine, ZEDatabase::shared(), p.config);

  QDBusConnection session = QDBusConnection::sessionBus();
  p.appearance = std::make_unique<desk::PortalAppearance>(session);
  p.screenReader = std::make_unique<desk::AtspiScreenReader>(session);

  p.windowEngine = std::make_unique<WindowEngine>(*p.engine);
  p.windowContext.config = p.config.get();
  p.windowContext.screens = &p.screens;
  p.windowContext.screenReader = p.screenReader.get();
  p.windowContext.queue = &p.queue;
  p.windowContext.measurer = &p.measurer;
  p.windowContext.engine = p.windowEngine.get();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    p.windowContext.showPainted = [](QWidget& window, const QImage& picture) {
      return window.windowHandle() && x11::setWindowBackdrop(*window.windowHandle(), picture);
    };
  }
  if (p.options.ibus) {
    IBusFrontEnd::Options o;
    o.mode = *p.options.ibus;
    o.panel = p.options.ibusPanel.value_or(IBusFrontEnd::panelWanted());
    o.program = QCoreApplication::applicationFilePath().toStdString();
    o.version = QCoreApplication::applicationVersion().toStdString();
    o.icon = ResourceLocator::pathForResource("zanvo-ibus", "svg").value_or("");
    o.config = p.config;
    o.primaryHeight = [&p] { return p.screens.primaryHeight(); };
    // The X11 window class names a context's program where GTK does not;
    // under Wayland the X server (XWayland) knows only some windows.
    if (!o.panel) o.focusedProgramName = [] { return x11::focusedProgramName(); };
    o.terminate = [&p](const std::string& reason) {
      if (p.shutdown) p.shutdown->run(reason);
    };
    // Under IBus this input method is the selected source while the daemon
    // has our engine enabled.
    o.engineEnabled = [&p](bool enabled) {
      p.inputSources.setSourceSelected(AppDelegate::kBundleIdentifier, enabled);
      if (enabled) p.tellMissingResources();
    };
    p.ibus = std::make_unique<IBusFrontEnd>(std::move(o), p.context);
  }
  candidates::CandidateBarHolder& window = candidates::CandidateBarHolder::createShared(
      p.windowContext, p.ibus ? p.ibus->barFactory(p.windowContext) : candidates::CandidateBarHolder::BarFactory{});

  p.context.engine = p.engine.get();
  p.context.window = &window;
  p.context.windowContext = &p.windowContext;
  p.context.defaults = &UserDefaults::standard();
  p.context.keyLogger = p.keyLogger.get();

  indicators::DeskIndicatorsServices shown;
  shown.config = p.config;
  shown.context = &p.context;
  shown.inputSources = &p.inputSources;
  shown.screens = &p.screens;
  shown.screenReader = p.screenReader.get();
  shown.queue = &p.queue;
  shown.player = &p.player;
  shown.measurer = &p.measurer;
  shown.workspace = &p.workspace;
  shown.updater = &p.updater;
  shown.showPainted = p.windowContext.showPainted;
  shown.accessTrusted = [&p] { return p.delegate ? p.delegate->accessTrusted() : keyboardWatchAllowed(); };
  // Where the candidates go to the panel (Wayland) a window of ours would be
  // a desktop window that takes the keyboard: the hint goes there too.
  if (p.ibus && p.ibus->panel()) {
    shown.makeHintSurface = [ibus = p.ibus.get()] {
      return std::make_unique<indicators::TextHintSurface>([ibus](const std::string& t) { ibus->showHint(t); },
                                                           [ibus](const std::string& t) { ibus->hideHint(t); });
    };
  }
  p.indicators = std::make_unique<indicators::DeskIndicators>(std::move(shown));
  p.windowContext.listener = &p.indicators->touchBar();
  p.context.sound = p.indicators.get();
  p.context.modeDisplay = p.indicators.get();
  p.context.touchBar = p.indicators.get();
  p.context.executorFactory = MacShortcutExecutor::factory(p.context, {&p.workspace, {}});
  p.context.tracker = &p.tracker;
  p.context.programNames = [&p](const std::string& program) { return p.programNames.namesOf(program); };
  // A controller that activates makes sure the tap works (after a lost X
  // connection, a new one).
  p.tracker.setTapInstaller([&p] {
    if (p.delegate) p.delegate->installEventTap();
  });

  p.shortcuts = std::make_unique<ShortcutStore>(*p.config, p.hotKeys);
  InputMenu::Services menu;
  menu.config = p.config;
  menu.shortcuts = p.shortcuts.get();
  menu.workspace = &p.workspace;
  menu.indicators = p.indicators.get();
  menu.engine = p.engineControl.get();
  menu.wrapper = p.engine.get();
  menu.window = &window;
  menu.screenReaderRunning = [reader = p.screenReader.get()] { return reader->isEnabled(); };
  menu.updater = &p.updater;
  menu.importCodeTable = shippedCodeTableImport(p.config->paths().dataFolder(), p.queue, generalPool());
  p.menu = std::make_unique<InputMenu>(std::move(menu));
  p.indicators->setMenu(p.menu.get());

  ShellServices s;
  s.config = p.config;
  s.engine = p.engineControl.get();
  s.indicators = p.indicators.get();
  s.eventTap = &p.eventTap;
  s.appearance = p.appearance.get();
  if (p.options.sessionBus && session.isConnected()) {
    s.commandBus = &sessionCommandBus();
    p.senderWatch = std::make_unique<DBusSenderWatch>(session);
    s.senderWatch = p.senderWatch.get();
    p.notifications = std::make_unique<desk::FreedesktopNotifications>(session, kDisplayName);
    QObject::connect(p.notifications.get(), &desk::Notifications::notShown, [&p](const QString& identifier) {
      if (identifier == p.missingResourcesNotice().identifier) p.showMissingResourcesWindow();
    });
    s.notifications = p.notifications.get();
  } else {
    if (p.options.sessionBus) std::fprintf(stderr, "no session bus: the settings program cannot reach the input method\n");
    p.localBus = std::make_unique<InProcessCommandBus>();
    s.commandBus = p.localBus.get();
  }
  // The settings program shows what our own saves changed (a boot button's
  // #繁简切换, a menu item); said from the main queue, whatever thread saved.
  p.config->setSaveAnnouncer([bus = s.commandBus, &queue = p.queue] {
    queue.post([bus] {
      bus->post(BusMessage{std::string(kSettingsReplyChannel), std::string(kConfigSavedReply), {}});
    });
  });
  if (p.options.followSleep) {
    p.sleepMonitor = std::make_unique<desk::LogindSleepMonitor>(QDBusConnection::systemBus(), kDisplayName,
                                                                "closing its databases before sleep");
    s.sleepMonitor = p.sleepMonitor.get();
  }
  s.updater = &p.updater;
  s.usageTracker = &p.usageTracker;
  s.reloadCandidatePanel = [&window] { window.reload(); };

  p.shutdown = std::make_unique<GracefulShutdown>(GracefulShutdown::Steps{
      .flushKeyStatistics = [&p] { p.keyLogger->flush(); },
      .drainLearning = [&p](std::chrono::milliseconds limit) { return p.engine->finishLearning(limit); },
      .closeDatabases = [] { ZEDatabase::shared().closeDatabase(); },
      .quit = [](int code) { QCoreApplication::exit(code); },
      .beginning = p.options.ending,
      .console = {},
  });
  s.terminate = [shutdown = p.shutdown.get()](const std::string& reason) { shutdown->run(reason); };
  p.termination = std::make_unique<TerminationSignals>([shutdown = p.shutdown.get()](int signal) {
    shutdown->run(signal == SIGINT ? "SIGINT" : "SIGTERM");
  });

  AppDelegate::ServerFactory makeServer = p.options.makeServer;
  if (p.ibus) {
    makeServer = [ibus = p.ibus.get()](const std::string& connection, const std::string& program) {
      return ibus->makeServer(connection, program);
    };
  } else if (!makeServer) {
    makeServer = [&p](const std::string& connection, const std::string& program) {
      return std::make_unique<ImServer>(connection, program, ZanvoController::factory(p.context));
    };
  }
  p.delegate = std::make_unique<AppDelegate>(std::move(s), std::move(makeServer));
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
