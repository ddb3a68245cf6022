// IBusFrontEnd: the input method served through an IBus daemon, as the
// program puts it together: the exec mode's server (ibus::IBusServer) with a
// ZanvoController per input context, the status item and the input menu as
// IBus properties, and, where no window of ours can sit at the caret
// (Wayland), the candidates and the mode hint in the IBus panel.
//
//   ZanvoMac3 --ibus   the daemon started us from the component file
//   ZanvoMac3          with a daemon answering: registers itself, becomes
//                      the global engine and gives the replaced one back on
//                      exit
//
// Losing the daemon ends the program in order (Options::terminate). The
// terminal hears "ZanvoMac3 is ready" once the engine's databases are open
// (before, the candidates are only the waiting text), and the server's
// lines: the engine replaced and how to switch back, the way back after a
// killed run, the daemon's loss (tellUser).
//
// Thread-safety: main thread only. It must outlive the server it makes (the
// server holds its properties and panel listener).
#ifndef ZANVO_ZANVOMAC3_IBUS_IBUS_FRONT_END_H_
#define ZANVO_ZANVOMAC3_IBUS_IBUS_FRONT_END_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "platform/ibus/ibus_server.h"

namespace zanvo {

class ConfigManager;
struct ControllerContext;

namespace ibus {
class MenuProperties;
class PanelListener;
}  // namespace ibus

class IBusFrontEnd {
 public:
  using Mode = ibus::IBusServer::Mode;

  struct Options {
    Mode mode = Mode::SelfRegistered;
    // The candidates go to the IBus panel.
    bool panel = false;
    // This program, for the component it registers ("<program> --ibus").
    std::string program;
    std::string version;
    std::string icon;
    std::shared_ptr<ConfigManager> config;
    // The primary screen's height (the caret's flip); absent: no flip.
    std::function<double()> primaryHeight;
    // The focused window's program when a context names none.
    std::function<std::string()> focusedProgramName;
    // Ends the program in order.
    std::function<void(const std::string& reason)> terminate;
    // The daemon enabled or disabled our engine (IBusServer::Options).
    std::function<void(bool enabled)> engineEnabled;
  };

  // The mode the arguments ask for: "--ibus" Component, none
  // SelfRegistered; none, with `error`, for anything else.
  static std::optional<Mode> modeFromArguments(const std::vector<std::string>& arguments, std::string* error);
  // Whether the session is a Wayland one, where the panel shows the
  // candidates (XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set).
  static bool panelWanted();
  // Where a self-registered start notes the engine it replaced:
  // $XDG_STATE_HOME (default ~/.local/state) + "/ZanvoMac3/replaced-ibus-engine".
  static std::string replacedEngineFile();
  // Where a composition no field got as the program ended waits for the
  // next start: $XDG_RUNTIME_DIR/ZanvoMac3-composition (the user's own
  // folder, gone at logout); empty without that folder.
  static std::string handOverFile();

  IBusFrontEnd(Options options, ControllerContext& context);
  ~IBusFrontEnd();
  IBusFrontEnd(const IBusFrontEnd&) = delete;
  IBusFrontEnd& operator=(const IBusFrontEnd&) = delete;

  bool panel() const { return options_.panel; }
  // The candidate bars: the panel's in panel mode, else none (the windows).
  candidates::CandidateBarHolder::BarFactory barFactory(candidates::CandidateContext& windowContext);
  // The exec mode's server (an AppDelegate::ServerFactory); none, with the
  // reason on the console, when it cannot come up. The panel's calls act on
  // the shared candidate window holder.
  std::unique_ptr<ImServer> makeServer(const std::string& connection, const std::string& program);

  // The mode hint in panel mode: its text as the panel's auxiliary text of
  // the client that has the engine (GNOME Shell shows it at the caret, as
  // it shows the candidates), unless candidates show there. hideHint takes
  // away only that text.
  void showHint(const std::string& text);
  void hideHint(const std::string& text);

  ibus::IBusServer* server() const { return server_; }

  // As the program ends for another installed version: when the daemon
  // started us and our engine is its global one, the installed program
  // ("<program> --select-again <our pid>") selects the engine again once
  // we have left the daemon and ended, and the daemon starts the new
  // version for it. Nothing else would where no IBus panel runs (sway):
  // the typist would type Latin letters.
  void handOverToInstalledVersion();
  // As the program ends: the server's composition reaches its field
  // (IBusServer::endComposition).
  void endComposition() {
    if (server_) server_->endComposition();
  }

 private:
  Options options_;
  ControllerContext& context_;
  ibus::IBusServer* server_ = nullptr;
  std::unique_ptr<ibus::MenuProperties> properties_;
  std::unique_ptr<ibus::PanelListener> panelListener_;
  std::thread readyLine_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_IBUS_IBUS_FRONT_END_H_
