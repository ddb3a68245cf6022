/*
 * Turns what the server and client do into text lines appended to a log that the caller owns and
 * shares with the controller by reference. Each key event is logged before anything acts on it, so
 * keys consumed here appear too. A few key downs then exercise the client directly; other events
 * go on to the echo behaviour.
 */
#include "platform/ibus/testing/recording_controller.h"

#include <cstdio>

#include "platform/ibus/ibus_client.h"

namespace zanvo::ibus::testing {
namespace {

// The codes skip 99 between F7 and F8, so none can be computed from its neighbour.
constexpr uint16_t kF5 = 96;
constexpr uint16_t kF6 = 97;
constexpr uint16_t kF7 = 98;
constexpr uint16_t kF8 = 100;
constexpr uint16_t kF9 = 101;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// %g drops trailing zeros and keeps six significant digits: 12.0 becomes "12" and 12.5 stays
// "12.5".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

bool RecordingLog::contains(const std::string& line) const {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Passing an earlier lines.size() as `from` yields only what was logged since; a `from` past the
// end yields nothing.
std::vector<std::string> RecordingLog::starting(const std::string& prefix, size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i]);
  }
  return out;
}

ImServer::ControllerFactory RecordingController::factory(RecordingLog& log) {
  return [&log](ImServer& server, ImClient& client) -> std::shared_ptr<ImController> {
    return std::make_shared<RecordingController>(server, client, log);
  };
}

void RecordingController::activateServer() {
  EchoController::activateServer();
  log_.lines.push_back("activate " + (client() ? client()->programName() : std::string("-")));
}

void RecordingController::deactivateServer() {
  EchoController::deactivateServer();
  log_.lines.push_back("deactivate");
}

void RecordingController::commitComposition() {
  log_.lines.push_back("commit composition");
  // The Return passes through this class's own handleEvent, so a "down" line follows "commit
  // composition" in the log. With an empty buffer no key is made up and that line stands alone.
  if (!buffer().empty()) handleEvent(KeyEvent::keyDown(KeyCode::kReturn));
}

void RecordingController::logState() {
  ImClient* c = client();
  if (!c) return;
  const auto caret = c->caretRect();
  const TextRange selection = c->selectedRange();
  // The range starts at 0, so the selection's location is also its length: a caret at 5 asks for
  // the first five UTF-16 units.
  const auto before = c->textInRange({0, selection.location});
  log_.lines.push_back("state program=" + c->programName() + " password=" + (c->isPassword() ? "1" : "0") +
                       " caret=" + (caret ? number(caret->x) + "," + number(caret->y) + "," +
                                                number(caret->width) + "," + number(caret->height)
                                          : std::string("-")) +
                       " before=" + before.value_or("-"));
}

bool RecordingController::handleEvent(const KeyEvent& event) {
  switch (event.type()) {
    case KeyEventType::KeyDown:
      log_.lines.push_back("down " + std::to_string(event.keyCode()) + " " + hex(event.flags()));
      break;
    case KeyEventType::KeyUp:
      log_.lines.push_back("up " + std::to_string(event.keyCode()) + " " + hex(event.flags()));
      break;
    case KeyEventType::FlagsChanged:
      log_.lines.push_back("flags " + std::to_string(event.keyCode()) + " " + hex(event.flags()));
      break;
  }
  // Key ups of the function keys fall through to EchoController, as do their key downs once the
  // client is gone.
  if (event.type() == KeyEventType::KeyDown && client()) {
    // Null for a client that is not the IBus bridge's; F8 and F9 are then consumed without effect.
    auto* ibus = dynamic_cast<IBusClient*>(client());
    switch (event.keyCode()) {
      case kF5:
        client()->sendKey(KeyEvent::keyDown(KeyCode::kDelete));
        client()->sendKey(KeyEvent::keyUp(KeyCode::kDelete));
        return true;
      case kF6:
        logState();
        return true;
      case kF7:
        client()->deleteAroundCaret(1, 0);
        return true;
      case kF8:
        if (ibus) ibus->showLookupTable(LookupTable{{"1", "2"}, {"你好", "拟好"}, 0, true});
        return true;
      case kF9:
        if (ibus) ibus->hideLookupTable();
        return true;
      default:
        break;
    }
  }
  return EchoController::handleEvent(event);
}

}  // namespace zanvo::ibus::testing
