/*
 * Brings up the IBus server with its controllers, status item and input menu, and lets the rest of
 * the program reach the client that has the engine. makeServer() hands ownership of the server to
 * its caller and keeps a plain pointer in server_. The candidate bars, the hints and the hand-over
 * look at that pointer on each call, so they do nothing until a server exists. The static
 * functions read only the arguments or the environment and need no object.
 */
#include "ZanvoMac3/ibus/ibus_front_end.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QProcess>
#include <QString>

#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "ZanvoMac3/ibus/panel_candidate_bar.h"
#include "engine/utils/resource_locator.h"
#include "platform/console_log.h"
#include "platform/ibus/ibus_client.h"
#include "platform/ibus/ibus_component.h"
#include "platform/ibus/menu_properties.h"

namespace zanvo {

// "--ibus" counts only as the sole argument; with a second one it is refused, and the message
// names the first argument. `error` may be null.
std::optional<IBusFrontEnd::Mode> IBusFrontEnd::modeFromArguments(const std::vector<std::string>& arguments,
                                                                  std::string* error) {
  if (arguments.empty()) return Mode::SelfRegistered;
  if (arguments.size() == 1 && arguments[0] == "--ibus") return Mode::Component;
  if (error) {
    *error = "unknown argument \"" + arguments[0] +
             "\"; ZanvoMac3 takes \"--ibus\" when the IBus daemon starts it, \"--select\" alone to make it "
             "IBus's engine, else nothing";
  }
  return std::nullopt;
}

// A relative XDG_STATE_HOME is ignored, as if it were not set. With HOME=/home/u the result is
// /home/u/.local/state/ZanvoMac3/replaced-ibus-engine.
std::string IBusFrontEnd::replacedEngineFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state && *state == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home == '/' ? home : "") + "/.local/state";
  }
  return folder + "/ZanvoMac3/replaced-ibus-engine";
}

// Unlike the state folder this has no fallback: an unset or relative folder gives an empty path.
std::string IBusFrontEnd::handOverFile() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/') return {};
  return std::string(runtime) + "/ZanvoMac3-composition";
}

// Either variable is enough. A WAYLAND_DISPLAY that is set but empty counts as not set.
bool IBusFrontEnd::panelWanted() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (session && std::string_view(session) == "wayland") || (wayland && *wayland);
}

IBusFrontEnd::IBusFrontEnd(Options options, ControllerContext& context)
    : options_(std::move(options)), context_(context) {}

IBusFrontEnd::~IBusFrontEnd() {
  // Destroying a thread that can still be joined ends the process. The join waits until the
  // databases are open, so the engine must outlive this object.
  if (readyLine_.joinable()) readyLine_.join();
}

candidates::CandidateBarHolder::BarFactory IBusFrontEnd::barFactory(candidates::CandidateContext& windowContext) {
  if (!options_.panel) return {};
  // The client is looked up each time a bar sends something, so the factory can be made before the
  // server and follows the focus later.
  return candidates::PanelCandidateBar::factory(
      windowContext, [this]() -> ibus::IBusClient* { return server_ ? server_->attachedClient() : nullptr; });
}

void IBusFrontEnd::showHint(const std::string& text) {
  ibus::IBusClient* client = server_ ? server_->attachedClient() : nullptr;
  // The candidate bar uses the same auxiliary text for the typed keys, so a hint must not
  // overwrite it while candidates show.
  if (client && !candidates::CandidateBarHolder::shared().isVisible()) client->showAuxiliaryText(text);
}

void IBusFrontEnd::hideHint(const std::string& text) {
  ibus::IBusClient* client = server_ ? server_->attachedClient() : nullptr;
  // Comparing the text leaves alone whatever has replaced this hint since, such as a newer one or
  // the typed keys.
  if (client && client->auxiliaryText() == text) client->hideAuxiliaryText();
}

void IBusFrontEnd::handOverToInstalledVersion() {
  if (!server_ || server_->mode() != Mode::Component || !server_->ourEngineIsGlobal()) return;
  const QString program = QString::fromStdString(options_.program);
  // Started detached, so it outlives this process, whose pid it gets to know whose end to wait
  // for.
  if (QProcess::startDetached(program, {QStringLiteral("--select-again"), QString::number(::getpid())})) {
    tellUser("ZanvoMac3: another version was installed; it is selected once this one has ended");
  } else {
    tellUser("ZanvoMac3: another version was installed, and " + options_.program +
             " --select-again did not start: \"ibus engine zanvo\" selects it");
  }
}

std::unique_ptr<ImServer> IBusFrontEnd::makeServer(const std::string& connection, const std::string& program) {
  ibus::IBusServer::Options o;
  o.mode = options_.mode;
  o.exec = ibus::execLine(options_.program);
  o.version = options_.version;
  o.icon = options_.icon;
  o.primaryHeight = options_.primaryHeight;
  o.focusedProgramName = options_.focusedProgramName;
  o.engineEnabled = options_.engineEnabled;
  o.replacedEngineFile = replacedEngineFile();
  o.handOverFile = handOverFile();
  // Registration, the way back and the daemon's loss: for the terminal.
  o.console = [](const std::string& line) { tellUser(line); };
  // Copies the callback instead of capturing this object, so the lambda does not depend on the
  // front end's life.
  o.daemonLost = [terminate = options_.terminate] {
    if (terminate) terminate("lost the IBus daemon");
  };
  std::string error;
  std::unique_ptr<ibus::IBusServer> server =
      ibus::IBusServer::start(connection, program, ZanvoController::factory(context_), std::move(o), &error);
  if (!server) {
    tellUser("ZanvoMac3: " + error);
    return nullptr;
  }
  // Set only after a successful start; the properties and the panel listener below attach to it.
  server_ = server.get();

  ibus::MenuProperties::Status status;
  status.title = [this]() -> std::optional<std::string> {
    // No title while the setting is off. It is read on each call, so a change needs no restart.
    // Without an active controller the title is 中.
    if (options_.config && !options_.config->statusBarHint()) return std::nullopt;
    const std::shared_ptr<ZanvoController> active = context_.state.activeController.lock();
    return active && active->englishMode() ? "En" : "中";
  };
  status.activate = [](ImController* controller) {
    // A null controller or one of another type fails the cast and is ignored.
    if (auto* zanvo = dynamic_cast<ZanvoController*>(controller)) zanvo->toggleEnglishMode();
  };
  properties_ = std::make_unique<ibus::MenuProperties>(*server_, std::move(status));
  server_->setProperties(properties_.get());
  if (options_.panel) {
    panelListener_ = candidates::PanelCandidateBar::panelListener(candidates::CandidateBarHolder::shared());
    server_->setPanelListener(panelListener_.get());
  }
  // Until the engine's databases are open the candidates are only the
  // waiting text: say on the console when typing gives Chinese.
  // (A thread of its own: the start's jobs may need every thread of the
  // pool.)
  if (ZanvoIMEngine* engine = context_.engine) {
    // The thread holds the engine pointer and nothing of this object. Assigning to a thread that
    // is still joinable ends the process, so a server may be brought up only once per front end.
    readyLine_ = std::thread([engine] {
      engine->waitForDatabases();
      // Without resources the start said so already.
      if (ResourceLocator::haveResources()) tellUser("ZanvoMac3 is ready");
    });
  }
  return server;
}

}  // namespace zanvo
