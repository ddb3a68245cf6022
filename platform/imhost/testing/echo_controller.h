// EchoController: a controller for tests and benchmarks of the host layer.
// It composes lower-case letters as marked text (the preedit shows the keys
// typed), commits them as typed with Space or Return, deletes with
// BackSpace, drops them with Escape, and on any other key commits and lets
// the key pass. Focus out drops the composition. It records what it is
// asked, so tests can see the server's calls.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_TESTING_ECHO_CONTROLLER_H_
#define ZANVO_PLATFORM_IMHOST_TESTING_ECHO_CONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/imhost/im_controller.h"
#include "platform/imhost/im_server.h"

namespace zanvo::testing {

class EchoController : public ImController {
 public:
  using ImController::ImController;

  // A factory for ImServer.
  static std::shared_ptr<ImController> make(ImServer& server, ImClient& client);

  bool handleEvent(const KeyEvent& event) override;
  void activateServer() override;
  void deactivateServer() override;

  bool activated() const { return activated_; }
  const std::string& buffer() const { return buffer_; }
  // Every event handleEvent saw.
  const std::vector<KeyEvent>& events() const { return events_; }
  int activations() const { return activations_; }

 private:
  void showBuffer();
  void commit();

  bool activated_ = false;
  int activations_ = 0;
  std::string buffer_;
  std::vector<KeyEvent> events_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_IMHOST_TESTING_ECHO_CONTROLLER_H_
