// ImController: the input method's side of one client. The server makes one
// for each client through its factory and calls it on the main thread:
// activateServer() when the client gets the keyboard focus,
// deactivateServer() when it loses it, handleEvent() for each key event it
// recognizes while focused. ZanvoController derives from it.
//
// Lifetime. The server owns its controllers (shared_ptr) and drops one when
// its client goes away, after detaching the client: from then on client()
// is null, so a controller someone else still holds does nothing to a
// client. Later work that must not keep a controller alive holds it weakly:
//
//   mainQueue().postAfter(10ms, [weak = weakSelf<ZanvoController>()] {
//     if (auto self = weak.lock()) self->refresh();
//   });
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_IM_CONTROLLER_H_
#define ZANVO_PLATFORM_IMHOST_IM_CONTROLLER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/imhost/im_client.h"
#include "platform/imhost/key_event.h"

namespace zanvo {

class ImServer;

class ImController : public std::enable_shared_from_this<ImController> {
 public:
  ImController(ImServer& server, ImClient& client);
  virtual ~ImController();
  ImController(const ImController&) = delete;
  ImController& operator=(const ImController&) = delete;

  ImServer& server() const { return server_; }
  // The client; null once it has gone away.
  ImClient* client() const { return client_; }

  // Whether the event was handled (consumed); an unhandled event reaches the
  // client as typed.
  virtual bool handleEvent(const KeyEvent& event) = 0;
  // The EventMask bits of the events handleEvent wants; others pass.
  virtual uint32_t recognizedEvents() const {
    return EventMask::kKeyDown | EventMask::kKeyUp | EventMask::kFlagsChanged;
  }
  virtual void activateServer() {}
  virtual void deactivateServer() {}

  // Commits whatever is being composed (a mouse click elsewhere in the text).
  virtual void commitComposition() {}
  // The client reported another caret rectangle. Front ends whose clients
  // report it after the text has changed (IBus) call this; windows placed at
  // the caret follow it.
  virtual void caretMoved() {}
  // The client has reported after acting on the keys sent to it: they have
  // reached the field (ImClient::sentKeysPending() is false again).
  virtual void sentKeysArrived() {}
  // The candidate windows report the highlighted candidate and a choice.
  virtual void candidateSelectionChanged(const std::string& /*text*/) {}
  virtual void candidateSelected() {}

  // A weak reference to this controller as T: its own class or a base of it.
  template <class T = ImController>
  std::weak_ptr<T> weakSelf() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  friend class ImServer;
  void detachClient() { client_ = nullptr; }

  ImServer& server_;
  ImClient* client_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_IM_CONTROLLER_H_
