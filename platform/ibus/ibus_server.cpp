#include "platform/ibus/ibus_server.h"

#include <ibus.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "platform/ibus/engine_selection.h"
#include "platform/ibus/ibus_client.h"
#include "platform/ibus/ibus_component.h"
#include "platform/ibus/ibus_engine_handler.h"
#include "platform/ibus/ibus_engine_object.h"

namespace zanvo::ibus {
namespace {

constexpr const char* kEnginePathPrefix = "/com/qerdo/inputmethod/ZanvoMac3/Engine/";

// GDBus delivers IBus's calls on the default GLib main context; Qt's GLib
// dispatcher is what runs that context inside the Qt loop.
bool qtRunsGlibContext() {
  if (!QCoreApplication::instance()) return false;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

IBusComponent* newComponent(const IBusServer::Options& options) {
  IBusComponent* component = ibus_component_new(kComponentName, kDescription, options.version.c_str(), kLicense,
                                                kAuthor, "", options.exec.c_str(), kTextDomain);
  IBusEngineDesc* engine = ibus_engine_desc_new_varargs(
      "name", kEngineName, "longname", kLongName, "description", kDescription, "language", kLanguage, "license",
      kLicense, "author", kAuthor, "icon", options.icon.c_str(), "layout", kLayout, "symbol", kSymbol, "rank", kRank,
      nullptr);
  ibus_component_add_engine(component, engine);
  return component;
}

constexpr int kCallTimeoutMs = 10000;

// libibus has one bus per process: so has the bridge one server.
bool serverExists = false;

}  // namespace

IBusServer::IBusServer(std::string connectionName, std::string programName, ControllerFactory factory,
                       Options options)
    : ImServer(std::move(connectionName), std::move(programName), std::move(factory)),
      options_(std::move(options)) {}

std::unique_ptr<IBusServer> IBusServer::start(std::string connectionName, std::string programName,
                                              ControllerFactory factory, Options options, std::string* error) {
  std::unique_ptr<IBusServer> server(
      new IBusServer(std::move(connectionName), std::move(programName), std::move(factory), std::move(options)));
  std::string why;
  if (!server->connect(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return server;
}

bool IBusServer::connect(std::string* error) {
  if (serverExists) {
    *error = "an IBus server runs in this process already";
    return false;
  }
  if (!qtRunsGlibContext()) {
    *error = "the Qt event loop does not run GLib's main context (is QT_NO_GLIB set?)";
    return false;
  }
  ibus_init();
  serverExists = true;
  owner_ = true;
  bus_ = ibus_bus_new();
  if (!bus_ || !ibus_bus_is_connected(bus_)) {
    const gchar* address = ibus_get_address();
    *error = std::string("no IBus daemon answers") + (address ? std::string(" at ") + address : std::string());
    return false;
  }
  disconnectedHandler_ = g_signal_connect(bus_, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer self) {
                                            static_cast<IBusServer*>(self)->lostDaemon();
                                          }),
                                          this);

  factory_ = ibus_factory_new(ibus_bus_get_connection(bus_));
  g_object_ref_sink(factory_);
  createHandler_ = g_signal_connect(factory_, "create-engine", G_CALLBACK(&IBusServer::createEngine), this);

  // Not queued: a later start must not take the name over when the first
  // instance ends.
  const guint reply = ibus_bus_request_name(bus_, kComponentName, IBUS_BUS_NAME_FLAG_DO_NOT_QUEUE);
  if (reply != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && reply != IBUS_BUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
    *error = std::string("another input method serves ") + kComponentName + " on this IBus daemon";
    return false;
  }

  if (options_.mode == Mode::SelfRegistered) {
    IBusComponent* component = newComponent(options_);
    g_object_ref_sink(component);
    const gboolean registered = ibus_bus_register_component(bus_, component);
    g_object_unref(component);
    if (!registered) {
      *error = "the IBus daemon refused our component";
      return false;
    }
    previousEngine_ = globalEngineName(bus_).value_or("");
    if (previousEngine_ == kEngineName) previousEngine_.clear();
    noteReplacedEngine();
    // Asynchronously: the daemon asks our factory for the engine before it
    // answers, and that call must find our main context running.
    cancellable_ = g_cancellable_new();
    ibus_bus_set_global_engine_async(bus_, kEngineName, kCallTimeoutMs, cancellable_, &IBusServer::globalEngineSet,
                                     this);
  }
  // Taken (and so removed) whatever comes of it: it is used at most once.
  if (!options_.handOverFile.empty()) handedOver_ = takeHandOver(options_.handOverFile);
  return true;
}

bool IBusServer::ourEngineIsGlobal() const {
  return connected() && globalEngineName(bus_) == std::string(kEngineName);
}

IBusServer::~IBusServer() {
  if (owner_) serverExists = false;
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  // The engine we replaced comes back only if ours is still the global one:
  // the user may have chosen another meanwhile.
  const bool restore = options_.mode == Mode::SelfRegistered && !previousEngine_.empty() && connected() &&
                       globalEngineName(bus_) == std::string(kEngineName);
  // Destroying the factory destroys its engines; each handler leaves the
  // server on the way (engineGone).
  if (factory_) {
    if (createHandler_ && g_signal_handler_is_connected(factory_, createHandler_)) {
      g_signal_handler_disconnect(factory_, createHandler_);
    }
    ibus_object_destroy(IBUS_OBJECT(factory_));
    g_object_unref(factory_);
    factory_ = nullptr;
  }
  // Engines the factory did not know (none expected) go too.
  while (!handlers_.empty()) ibus_object_destroy(IBUS_OBJECT(handlers_.begin()->second->engine()));
  if (bus_) {
    if (disconnectedHandler_ && g_signal_handler_is_connected(bus_, disconnectedHandler_)) {
      g_signal_handler_disconnect(bus_, disconnectedHandler_);
    }
    // Self-registered, a later server of this process may ask for the name
    // at once. A daemon that started us ends us as it quits and answers no
    // call meanwhile (a call then holds up its restart and may crash it);
    // closing the connection gives the name back without one.
    if (!lost_ && options_.mode == Mode::SelfRegistered && ibus_bus_is_connected(bus_)) {
      ibus_bus_release_name(bus_, kComponentName);
    }
    // libibus keeps one bus per process: destroying it lets a later server
    // (or the restore below) connect afresh.
    ibus_object_destroy(IBUS_OBJECT(bus_));
    g_object_unref(bus_);
    bus_ = nullptr;
  }
  if (restore) restorePreviousEngine();
  if (noted_) {
    std::error_code ignored;
    std::filesystem::remove(options_.replacedEngineFile, ignored);
  }
}

void IBusServer::noteReplacedEngine() {
  const std::string& file = options_.replacedEngineFile;
  if (file.empty()) return;
  const gchar* address = ibus_get_address();
  const std::string daemon = address ? address : "";
  // The note: the daemon's address, then the engine, one a line.
  std::string notedDaemon, notedEngine;
  {
    std::ifstream in(file);
    std::getline(in, notedDaemon);
    std::getline(in, notedEngine);
  }
  if (previousEngine_.empty() && notedDaemon == daemon && !notedEngine.empty() && notedEngine != kEngineName) {
    previousEngine_ = notedEngine;
    console("the last ZanvoMac3 did not end in order and left IBus without an input method; " + notedEngine +
            " comes back when this one ends, or now with: ibus engine " + notedEngine);
  }
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  const std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << daemon << "\n" << previousEngine_ << "\n";
    if (!out.flush()) return;
  }
  std::filesystem::rename(temporary, file, error);
  noted_ = !error;
}

void IBusServer::restorePreviousEngine() {
  // After we left: when a component that registered itself leaves, the
  // daemon takes every context's engine away, the one restored included.
  IBusBus* bus = ibus_bus_new();
  if (bus && ibus_bus_is_connected(bus) && ibus_bus_set_global_engine(bus, previousEngine_.c_str())) {
    console("restored the IBus engine " + previousEngine_);
  } else {
    console("could not restore the IBus engine " + previousEngine_ + "; switch back with: ibus engine " +
            previousEngine_);
  }
  if (bus) {
    ibus_object_destroy(IBUS_OBJECT(bus));
    g_object_unref(bus);
  }
}

void IBusServer::globalEngineSet(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  const gboolean ok = ibus_bus_set_global_engine_async_finish(IBUS_BUS(bus), result, &error);
  if (!ok && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the server is gone
  }
  auto* server = static_cast<IBusServer*>(self);
  if (!ok) {
    server->console(std::string("the IBus daemon did not take our engine as the global one: ") +
                    (error ? error->message : "no answer") + "; choose it with: ibus engine " + kEngineName);
  } else if (server->previousEngine_.empty()) {
    server->console(std::string("ZanvoMac3 is the IBus engine now (") + kEngineName + ").");
  } else {
    server->console(std::string("ZanvoMac3 is the IBus engine now (") + kEngineName +
                    "); to switch back: ibus engine " + server->previousEngine_);
  }
  if (error) g_error_free(error);
}

void IBusServer::endComposition() {
  const bool reaches = connected();
  // The daemon may have left a context's name on an engine it moved on
  // from: the one composing is the one the typist left.
  IBusClient* client = attachedClient();
  for (const auto& [key, handler] : handlers_) {
    if (IBusClient* attached = handler->attachedClient(); attached && attached->composing()) client = attached;
  }
  const std::optional<std::string> before = client ? client->textBeforeComposition() : std::nullopt;
  std::string ended;
  if (client) {
    ImController* controller = controllerFor(*client);
    ended = client->endComposition(
        [controller] {
          if (controller) controller->commitComposition();
        },
        reaches);
  }
  handOver(client, before, ended);
  // Written out, not answered: a quitting daemon answers nothing.
  if (reaches) g_dbus_connection_flush_sync(ibus_bus_get_connection(bus_), nullptr, nullptr);
}

// Whether the commit reaches the field cannot be told here (a quitting
// daemon takes it and passes nothing on): the record is left either way,
// and a field that got it reports it before its caret, which no record
// matches.
void IBusServer::handOver(IBusClient* client, const std::optional<std::string>& before, const std::string& ended) {
  if (options_.handOverFile.empty()) return;
  CompositionHandOver record;
  if (client && before && !ended.empty() && !client->isPassword()) {
    record = {ended, client->programName(), daemonAddressFile(), textDigest(*before), wallClockMs()};
  } else {
    // The contexts closed first: the composition one of them kept, if it
    // went moments before (the daemon ends us right after it closes them,
    // but a loaded machine may take seconds) and no key came since.
    constexpr std::chrono::seconds kClosing{5};
    if (left_ && std::chrono::steady_clock::now() - left_->at <= kClosing) {
      record = left_->record;
      record.writtenAt = wallClockMs();
    }
  }
  if (record.text.empty() || record.program.empty() || record.before.empty()) return;
  if (!writeHandOver(options_.handOverFile, record)) console("the composition could not be kept for the next start");
}

void IBusServer::compositionLeft(const IBusClient& client, const std::string& text, const std::string& before) {
  left_ = Left{{text, client.programName(), daemonAddressFile(), textDigest(before), 0}, std::chrono::steady_clock::now()};
}

void IBusServer::handOverReported(IBusClient& client) {
  if (!handedOver_ || !client.reportsText()) return;
  const CompositionHandOver record = std::move(*handedOver_);
  handedOver_.reset();
  const std::optional<std::string> before = client.textBeforeComposition();
  // A report that may not show what the engine did first (Qt's module
  // reports its text only after the keys that focused it in) is not the
  // field's text.
  if (client.isPassword() || !before || client.changedSinceAttached() ||
      !accepts(record, client.programName(), daemonAddressFile(), *before, wallClockMs())) {
    console("the composition the last instance left is not for the first field that reported its text");
    return;
  }
  client.commitHandedOver(record.text);
  console("gave the field the composition the last instance left");
}

std::string IBusServer::daemonAddressFile() {
  const gchar* path = ibus_get_socket_path();
  return path ? path : "";
}

bool IBusServer::connected() const { return bus_ && !lost_ && ibus_bus_is_connected(bus_); }

IBusEngine* IBusServer::createEngine(IBusFactory* /*factory*/, const char* engineName, void* self) {
  auto* server = static_cast<IBusServer*>(self);
  if (!engineName || std::string(engineName) != kEngineName) return nullptr;
  const std::string path = kEnginePathPrefix + std::to_string(++server->engineSerial_);
  IBusEngine* engine = zanvo_ibus_engine_new(engineName, path.c_str(), ibus_bus_get_connection(server->bus_));
  auto handler = std::make_unique<IBusEngineHandler>(*server, engine);
  zanvo_ibus_engine_set_handler(engine, handler.get());
  server->handlers_.emplace(handler.get(), std::move(handler));
  return engine;
}

IBusClient* IBusServer::attachedClient() const {
  for (const auto& [key, handler] : handlers_) {
    if (IBusClient* client = handler->attachedClient()) return client;
  }
  return nullptr;
}

void IBusServer::engineGone(IBusEngineHandler& handler) {
  // The handler's clients leave the server as it goes.
  handlers_.erase(&handler);
}

void IBusServer::lostDaemon() {
  if (lost_) return;
  lost_ = true;
  console("lost the IBus daemon");
  if (options_.daemonLost) options_.daemonLost();
}

void IBusServer::console(const std::string& line) const {
  if (options_.console) {
    options_.console(line);
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

}  // namespace zanvo::ibus
