// CommandBus: one-way messages between the two programs of one user, each a
// channel name, an object text and a small dictionary of user information.
// DBusCommandBus carries them as signals on the session bus,
// InProcessCommandBus within one process.
//
// Guarantees of every implementation:
//   - post() never blocks on a receiver and never fails visibly; a message
//     nobody listens to is lost;
//   - a subscriber sees one sender's messages in the order they were posted;
//   - a subscriber sees only messages sent by processes of its own user.
#ifndef ZANVO_PLATFORM_COMMAND_BUS_H_
#define ZANVO_PLATFORM_COMMAND_BUS_H_

#include <functional>
#include <string>

#include "engine/utils/plist_value.h"

namespace zanvo {

struct BusMessage {
  std::string name;    // the channel
  std::string object;  // the command word or reply
  PlistDict userInfo;  // empty for most messages
  // Set by the bus on delivery: the sending connection's unique name (D-Bus
  // ":1.42"), empty when the bus has none. Not part of the message's
  // content, so equality leaves it out.
  std::string sender = {};

  bool operator==(const BusMessage& other) const {
    return name == other.name && object == other.object && userInfo == other.userInfo;
  }
};

class CommandBus {
 public:
  using Handler = std::function<void(const BusMessage&)>;

  virtual ~CommandBus() = default;

  virtual void post(const BusMessage& message) = 0;
  // Calls `handler` for each later message on channel `name`. Handlers run on
  // the thread that drives the bus (the program's main event loop).
  virtual void subscribe(const std::string& name, Handler handler) = 0;
  // Returns once every message posted so far has left this process (a
  // program that is about to end calls it). Nothing to do for a bus that
  // delivers in place.
  virtual void flush() {}
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_COMMAND_BUS_H_
