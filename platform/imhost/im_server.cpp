/*
 * Routes focus changes and key events from clients to their controllers, and decides which keys
 * the client never gets. Controllers live in a map keyed by client address and are made lazily by
 * connect(), which focusIn() and handleEvent() both go through. Two sets of key codes link a press
 * to its later release; they belong to the server, not to a client, and are emptied when focus
 * moves in. Since controllers may call back in, state is changed before they are called and a
 * shared_ptr keeps them alive meanwhile.
 */
#include "platform/imhost/im_server.h"

#include <stdexcept>
#include <utility>

namespace zanvo {

ImServer::ImServer(std::string connectionName, std::string programName, ControllerFactory factory)
    : connectionName_(std::move(connectionName)),
      programName_(std::move(programName)),
      factory_(std::move(factory)) {}

// Focus goes out first, while the controller is still in the map and has its client. The detach
// matters for controllers that someone else still holds: they outlive the map but must not keep a
// client pointer.
ImServer::~ImServer() {
  if (focused_) focusOut(*focused_);
  for (auto& [client, controller] : controllers_) controller->detachClient();
  controllers_.clear();
}

ImController& ImServer::connect(ImClient& client) {
  auto it = controllers_.find(&client);
  if (it != controllers_.end()) return *it->second;
  std::shared_ptr<ImController> controller = factory_(*this, client);
  // Thrown before the insertion, so the map never holds a null controller and later lookups can
  // dereference without a check.
  if (!controller) throw std::logic_error("the controller factory made no controller");
  return *controllers_.emplace(&client, std::move(controller)).first->second;
}

void ImServer::disconnect(ImClient& client) {
  // Runs before the lookup because deactivateServer() may itself disconnect the client; an
  // iterator taken earlier could then dangle.
  if (focused_ == &client) focusOut(client);
  auto it = controllers_.find(&client);
  if (it == controllers_.end()) return;
  // Moved out and erased before the detach, so a nested disconnect() finds nothing to do and the
  // controller lives until this function returns.
  std::shared_ptr<ImController> controller = std::move(it->second);
  controllers_.erase(it);
  controller->detachClient();
}

void ImServer::focusIn(ImClient& client) {
  if (focused_ == &client) return;
  if (focused_) focusOut(*focused_);
  std::shared_ptr<ImController> controller = connect(client).shared_from_this();
  focused_ = &client;
  // A key held across a focus change must not affect the new client: without this, its release
  // would be swallowed there although the press went elsewhere.
  consumedDowns_.clear();
  menuDowns_.clear();
  controller->activateServer();
}

void ImServer::focusOut(ImClient& client) {
  if (focused_ != &client) return;
  // Cleared before the controller is told, so a nested focusOut() or disconnect() from
  // deactivateServer() does not deactivate it twice.
  focused_ = nullptr;
  if (auto it = controllers_.find(&client); it != controllers_.end()) {
    std::shared_ptr<ImController> controller = it->second;
    controller->deactivateServer();
  }
}

ImController* ImServer::controllerFor(const ImClient& client) const {
  auto it = controllers_.find(&client);
  return it == controllers_.end() ? nullptr : it->second.get();
}

bool ImServer::handleEvent(ImClient& client, const KeyEvent& event) {
  currentFlags_ = event.rawFlags();
  // Held here: the controller may disconnect its client while it works.
  std::shared_ptr<ImController> controller = connect(client).shared_from_this();
  // The release of a menu shortcut is the menu's too.
  if (event.type() == KeyEventType::KeyUp && menuDowns_.erase(event.keyCode()) > 0) {
    // A menu press is recorded in both sets, since it also counts as handled below. Leaving the
    // code here would let a later, unrelated release be consumed.
    consumedDowns_.erase(event.keyCode());
    return true;
  }
  bool handled = false;
  // The menu is asked before the recognized-events mask is looked at, so shortcuts work even for a
  // controller that takes no key downs.
  if (menuProvider_ && menuProvider_->performShortcut(event, controller.get())) {
    handled = true;
    menuDowns_.insert(event.keyCode());
  } else if (controller->recognizedEvents() & EventMask::of(event.type())) {
    handled = controller->handleEvent(event);
  }
  if (event.type() == KeyEventType::KeyDown) {
    if (handled) {
      consumedDowns_.insert(event.keyCode());
    } else {
      // Drops a leftover from an earlier consumed press whose release never arrived; otherwise the
      // release of this unconsumed press would be hidden from the client.
      consumedDowns_.erase(event.keyCode());
    }
  } else if (event.type() == KeyEventType::KeyUp) {
    // Overrides the controller's answer: after a consumed press of key 45, its release returns
    // true even if the controller declined it or does not recognize key ups.
    if (consumedDowns_.erase(event.keyCode()) > 0) handled = true;
  }
  return handled;
}

}  // namespace zanvo
