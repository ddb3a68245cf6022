// IBusServer: the input method's server over an IBus daemon (libibus-1.0).
// It is an ImServer: each input context the daemon gives our engine becomes
// an IBusClient with its controller from the factory (ibus_client.h says how
// IBus calls map onto the server's).
//
// Two ways to come up (Mode):
//   Component       the daemon started us from the component file: we
//                   request the component's bus name, and the daemon asks
//                   our factory for engines.
//   SelfRegistered  started by hand while a daemon answers: we request the
//                   name too (one input method per daemon), register the
//                   component, note the global engine and make ours the
//                   global one (telling on the console how to switch
//                   back); the destructor puts the noted one back.
// The daemon asks our factory for an engine object when a context selects
// the engine; IBus 1.5 then moves it between the contexts, and its handler
// keeps one client and controller per context (ibus_engine_handler.h). One
// server per process (libibus has one bus per process).
//
// The GLib main context must run: Qt's GLib event dispatcher (Qt's default
// on Linux) runs it inside the Qt event loop; start() refuses to work
// without it.
//
// Losing the daemon calls Options::daemonLost once (the program ends in
// order there); the server then serves nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IBUS_IBUS_SERVER_H_
#define ZANVO_PLATFORM_IBUS_IBUS_SERVER_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ibus/composition_hand_over.h"
#include "platform/ibus/lookup_table.h"
#include "platform/ibus/passed_key_order.h"
#include "platform/imhost/im_server.h"
#include "platform/imhost/key_mapper.h"
#include "platform/imhost/main_queue.h"

struct _IBusBus;
struct _IBusFactory;
struct _IBusEngine;
struct _GObject;
struct _GAsyncResult;
struct _GCancellable;

namespace zanvo::ibus {

class IBusClient;
class IBusEngineHandler;
class IBusProperties;

class IBusServer : public ImServer {
 public:
  enum class Mode { Component, SelfRegistered };

  struct Options {
    Mode mode = Mode::Component;
    // The component's command line, version and icon, as registered by a
    // self-registered server (the component file has its own).
    std::string exec;
    std::string version;
    std::string icon;
    // The primary screen's height, for the flip of the caret to y-up;
    // absent: the caret is taken as it comes.
    std::function<double()> primaryHeight;
    // The focused program when a client's focus id names none (the X11
    // window class); absent: empty.
    std::function<std::string()> focusedProgramName;
    // The daemon went away.
    std::function<void()> daemonLost;
    // An engine of ours was enabled (the user chose this input method) or
    // disabled (the user chose another); absent: nothing is told.
    std::function<void(bool enabled)> engineEnabled;
    // How long a commit waits at most behind a key passed back to a module
    // that queues it (PassedKeyOrder).
    std::chrono::milliseconds passedKeyLimit = PassedKeyOrder::kLimit;
    // Console lines; absent: standard output.
    std::function<void(const std::string&)> console;
    // Self-registered: where the replaced engine is noted, with the daemon's
    // address, while ours is the global one; removed at the end. A start
    // that finds the daemon without a real global engine and a note of the
    // same daemon (the last run was killed, IBus has no engine) says how
    // to get the keyboard back and gives that engine back when it ends.
    // Empty: nothing is noted.
    std::string replacedEngineFile;
    // Where a composition the program could not give its field as it ended
    // is left for the next start (composition_hand_over.h), and taken from
    // at the start. Empty: nothing is handed over.
    std::string handOverFile;
  };

  // Connects to the daemon (IBUS_ADDRESS, else the address file) and comes
  // up in options.mode; none, with `error` set, when no daemon answers, the
  // GLib main context does not run in the Qt loop, or another input method
  // of ours serves already.
  static std::unique_ptr<IBusServer> start(std::string connectionName, std::string programName,
                                           ControllerFactory factory, Options options, std::string* error);

  // Destroys every engine object (their controllers are dropped), leaves
  // the daemon and then, self-registered, makes the previous global engine
  // the global one again, unless the user chose another meanwhile.
  ~IBusServer() override;

  Mode mode() const { return options_.mode; }
  // Self-registered: the engine that was global before ours (or before a
  // killed run of ours, from the note); empty when there was none.
  const std::string& previousEngine() const { return previousEngine_; }
  bool connected() const;
  // Whether the daemon's global engine is ours (asked of the daemon).
  bool ourEngineIsGlobal() const;

  // ---- For the clients and the program ----

  KeyMapper& keyMapper() { return mapper_; }
  const Options& options() const { return options_; }
  // What the panel sends back for the focused client's lookup table; null:
  // nobody listens.
  void setPanelListener(PanelListener* listener) { panelListener_ = listener; }
  PanelListener* panelListener() const { return panelListener_; }
  // The IBus properties (menu and status item); null: none.
  void setProperties(IBusProperties* properties) { properties_ = properties; }
  IBusProperties* properties() const { return properties_; }
  // The client our engines serve now; null when none.
  IBusClient* attachedClient() const;
  // The program ends: what the attached context would keep as its text at
  // a focus change is committed there now (the daemon drops the preedit of
  // an engine that is gone), and everything sent leaves before the return.
  // A daemon that is quitting (ibus restart) passes nothing on: that
  // composition, or one a context kept as it closed moments ago, is left
  // in Options::handOverFile for the next start (never a password's).
  void endComposition();
  size_t engineCount() const { return handlers_.size(); }

  // From the handlers, for a composition handed over by the last instance:
  // the first report of a context's text settles it (given to the context
  // when accepts() says so, else dropped).
  void handOverReported(IBusClient& client);
  // A context focused out with a composition the controller ended there
  // (`text`, after the context's `before`): IBus's restart closes the
  // contexts (the engine hears their focus-out) before it ends us, and
  // their modules drop what they kept. Kept until a key comes or the next
  // such focus-out, for endComposition moments later.
  void compositionLeft(const IBusClient& client, const std::string& text, const std::string& before);
  void keyCame() { left_.reset(); }

  // Called by a handler when its engine object goes; deletes the handler.
  void engineGone(IBusEngineHandler& handler);
  // Called by a handler as the daemon enables or disables its engine.
  void engineEnabled(bool enabled) const {
    if (options_.engineEnabled) options_.engineEnabled(enabled);
  }
  void console(const std::string& line) const;

 private:
  IBusServer(std::string connectionName, std::string programName, ControllerFactory factory, Options options);
  bool connect(std::string* error);
  static _IBusEngine* createEngine(_IBusFactory* factory, const char* engineName, void* self);
  void lostDaemon();
  // Leaves a composition no field got for the next instance; `ended` is
  // what the attached client's controller committed as the program ends,
  // `before` the client's text before it.
  void handOver(IBusClient* client, const std::optional<std::string>& before, const std::string& ended);
  static std::string daemonAddressFile();
  void restorePreviousEngine();
  // Self-registered: takes a killed run's engine from the note when the
  // daemon has none, then notes previousEngine_ (replacedEngineFile).
  void noteReplacedEngine();
  static void globalEngineSet(_GObject* bus, _GAsyncResult* result, void* self);

  Options options_;
  _IBusBus* bus_ = nullptr;
  _IBusFactory* factory_ = nullptr;
  _GCancellable* cancellable_ = nullptr;
  unsigned long disconnectedHandler_ = 0;
  unsigned long createHandler_ = 0;
  unsigned engineSerial_ = 0;
  std::map<const IBusEngineHandler*, std::unique_ptr<IBusEngineHandler>> handlers_;
  KeyMapper mapper_;
  PanelListener* panelListener_ = nullptr;
  IBusProperties* properties_ = nullptr;
  std::string previousEngine_;
  bool noted_ = false;  // the note is ours to remove
  bool owner_ = false;  // this server holds the process's one bus
  bool lost_ = false;
  std::optional<CompositionHandOver> handedOver_;
  struct Left {
    CompositionHandOver record;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<Left> left_;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_IBUS_SERVER_H_
