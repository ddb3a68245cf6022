// ImServer: the input method's server. The front ends (the IBus bridge,
// TestClient) report their clients' lives and keys here; the server keeps
// one controller per client, made by the factory on first contact, and
// hands each call to it.
//
//   focusIn(c)      the focused client, if another, is focused out first;
//                   then c's controller gets activateServer()
//   focusOut(c)     c's controller gets deactivateServer() (only for the
//                   focused client)
//   handleEvent     the controller's handleEvent() for the events it
//                   recognizes; a key up whose key down was consumed is
//                   consumed too, so that the client never sees half a key
//   disconnect(c)   focus out when focused, then the controller loses its
//                   client and the server drops it
//
// A key down goes first to the program's menu provider (setMenuProvider,
// im_menu.h): when it is the shortcut of a shown menu entry, the entry's
// action runs for the client's controller and the key and its release are
// consumed: the controller sees neither.
//
// The server also knows what a controller asks of the system: the program's
// own name (a controller does nothing for the input method's own windows),
// whether one of the program's own windows has the focus (set by the
// windows), and the modifier flags of the latest key event.
//
// Thread-safety: main thread only. Controllers may call back into the
// server (and disconnect clients) from inside these calls.
#ifndef ZANVO_PLATFORM_IMHOST_IM_SERVER_H_
#define ZANVO_PLATFORM_IMHOST_IM_SERVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/imhost/im_client.h"
#include "platform/imhost/im_controller.h"
#include "platform/imhost/im_menu.h"
#include "platform/imhost/key_event.h"

namespace zanvo {

class ImServer {
 public:
  using ControllerFactory = std::function<std::shared_ptr<ImController>(ImServer&, ImClient&)>;

  // `connectionName` names the server to the system ("ZanvoMac_4_Connection"),
  // `programName` is the input method's own identifier.
  ImServer(std::string connectionName, std::string programName, ControllerFactory factory);
  // Focuses out the focused client and drops every controller.
  virtual ~ImServer();
  ImServer(const ImServer&) = delete;
  ImServer& operator=(const ImServer&) = delete;

  const std::string& connectionName() const { return connectionName_; }
  const std::string& programName() const { return programName_; }

  // ---- From the front ends ----

  // The client's controller, made on first use.
  ImController& connect(ImClient& client);
  void disconnect(ImClient& client);
  void focusIn(ImClient& client);
  void focusOut(ImClient& client);
  // Whether the event was consumed.
  bool handleEvent(ImClient& client, const KeyEvent& event);

  ImController* controllerFor(const ImClient& client) const;
  ImClient* focusedClient() const { return focused_; }
  size_t clientCount() const { return controllers_.size(); }

  // The program's menu; null: none. It must outlive the server or be reset.
  void setMenuProvider(ImMenuProvider* provider) { menuProvider_ = provider; }
  ImMenuProvider* menuProvider() const { return menuProvider_; }

  // ---- What controllers ask ----

  bool ownWindowHasFocus() const { return ownWindowHasFocus_; }
  void setOwnWindowHasFocus(bool focused) { ownWindowHasFocus_ = focused; }
  // The raw modifier flags of the latest key event (or of a modifier change
  // another source noted).
  uint32_t currentModifierFlags() const { return currentFlags_; }
  void noteModifierFlags(uint32_t rawFlags) { currentFlags_ = rawFlags; }

 private:
  std::string connectionName_;
  std::string programName_;
  ControllerFactory factory_;
  std::map<const ImClient*, std::shared_ptr<ImController>> controllers_;
  ImClient* focused_ = nullptr;
  ImMenuProvider* menuProvider_ = nullptr;
  std::set<uint16_t> consumedDowns_;
  std::set<uint16_t> menuDowns_;
  bool ownWindowHasFocus_ = false;
  uint32_t currentFlags_ = 0;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_IM_SERVER_H_
