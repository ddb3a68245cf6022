// RecordingController: the controller of the bridge's tests. It composes
// and commits as EchoController does and writes what the server and the
// client tell it into a log the test reads:
//
//   "activate <program name>", "deactivate", "commit composition",
//   "sent keys arrived",
//   "down <key code> <flags, hex>", "up <key code> <flags, hex>",
//   "flags <key code> <flags, hex>"
//
// Some function keys make it act on its client:
//   F5  sends BackSpace (down and up) to the client as a synthesised key
//   F6  logs "state program=<name> password=<0|1> caret=<x>,<y>,<w>,<h>
//       before=<the text before the caret>"
//   F7  deletes one character before the caret
//   F8  shows a lookup table "你好", "拟好" (labels 1, 2) in the panel
//   F9  hides it
// and, while a table shows, the panel's page and click calls are logged as
// "panel page up", "panel page down", "panel click <index>".
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IBUS_TESTING_RECORDING_CONTROLLER_H_
#define ZANVO_PLATFORM_IBUS_TESTING_RECORDING_CONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/ibus/lookup_table.h"
#include "platform/imhost/testing/echo_controller.h"

namespace zanvo::ibus::testing {

struct RecordingLog : public PanelListener {
  std::vector<std::string> lines;

  bool contains(const std::string& line) const;
  // The lines from `from` on that begin with `prefix`.
  std::vector<std::string> starting(const std::string& prefix, size_t from = 0) const;

  void panelPageUp() override { lines.push_back("panel page up"); }
  void panelPageDown() override { lines.push_back("panel page down"); }
  void panelCursorUp() override { lines.push_back("panel cursor up"); }
  void panelCursorDown() override { lines.push_back("panel cursor down"); }
  void panelCandidateClicked(int index) override { lines.push_back("panel click " + std::to_string(index)); }
};

class RecordingController : public zanvo::testing::EchoController {
 public:
  RecordingController(ImServer& server, ImClient& client, RecordingLog& log)
      : EchoController(server, client), log_(log) {}

  // A factory for the server that logs into `log` (which must outlive it).
  static ImServer::ControllerFactory factory(RecordingLog& log);

  bool handleEvent(const KeyEvent& event) override;
  void activateServer() override;
  void deactivateServer() override;
  void commitComposition() override;
  void sentKeysArrived() override { log_.lines.push_back("sent keys arrived"); }

 private:
  void logState();

  RecordingLog& log_;
};

}  // namespace zanvo::ibus::testing

#endif  // ZANVO_PLATFORM_IBUS_TESTING_RECORDING_CONTROLLER_H_
