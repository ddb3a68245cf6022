#include "platform/imhost/testing/echo_controller.h"

namespace zanvo::testing {

std::shared_ptr<ImController> EchoController::make(ImServer& server, ImClient& client) {
  return std::make_shared<EchoController>(server, client);
}

void EchoController::activateServer() {
  activated_ = true;
  ++activations_;
}

void EchoController::deactivateServer() {
  activated_ = false;
  if (buffer_.empty()) return;
  buffer_.clear();
  showBuffer();
}

void EchoController::showBuffer() {
  ImClient* c = client();
  if (!c) return;
  // The preedit is the keys as typed, what a commit inserts.
  if (buffer_.empty()) {
    c->setMarkedText("", TextRange::none(), TextRange::none());
  } else {
    c->setTypedMarkedText(buffer_);
  }
}

void EchoController::commit() {
  if (ImClient* c = client()) c->insertText(buffer_, TextRange::none());
  buffer_.clear();
}

bool EchoController::handleEvent(const KeyEvent& event) {
  events_.push_back(event);
  if (event.type() != KeyEventType::KeyDown) return false;
  const auto& chars = event.characters();
  const uint32_t flags = event.flags() & ~(ModifierFlag::kCapsLock | ModifierFlag::kNumericPad);
  if (flags == 0 && chars && chars->size() == 1 && (*chars)[0] >= 'a' && (*chars)[0] <= 'z') {
    buffer_ += *chars;
    showBuffer();
    return true;
  }
  if (buffer_.empty()) return false;
  switch (event.keyCode()) {
    case KeyCode::kSpace:
    case KeyCode::kReturn:
    case KeyCode::kKeypadEnter:
      commit();
      return true;
    case KeyCode::kDelete:
      buffer_.pop_back();
      showBuffer();
      return true;
    case KeyCode::kEscape:
      buffer_.clear();
      showBuffer();
      return true;
    default:
      commit();
      return false;
  }
}

}  // namespace zanvo::testing
