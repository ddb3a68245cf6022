// DBusCommandBus: the CommandBus of the two programs, carried as D-Bus
// signals on the user's session bus through QtDBus.
//
// Wire form of one message: a signal from the path
// "/com/qerdo/inputmethod/ZanvoMac3" whose interface is the channel name
// ("com.qerdo.inputmethod.ZanvoMac3", ".Settings" for replies) and whose
// member is "Notify", with the arguments (s object, a{sv} userInfo). User
// information carries Booleans, integers, reals and texts.
//
// A received signal is handed on only when the bus daemon reports that its
// sender runs as this process's user; others are dropped with a console line,
// as are signals whose sender the daemon could not name a user for (it is
// asked again for the sender's next signal). The message handed on carries
// the sender's unique connection name.
// One sender's signals reach the handlers in the order they were sent.
//
// Needs a QCoreApplication; handlers run from the event loop of the thread
// that created the bus. Not thread-safe: use it from that thread.
#ifndef ZANVO_PLATFORM_DBUS_COMMAND_BUS_H_
#define ZANVO_PLATFORM_DBUS_COMMAND_BUS_H_

#include <memory>
#include <string>

#include <sys/types.h>

#include <QDBusConnection>

#include "platform/command_bus.h"

namespace zanvo {

class DBusCommandBus : public CommandBus {
 public:
  explicit DBusCommandBus(QDBusConnection connection);
  ~DBusCommandBus() override;

  bool isConnected() const;
  void post(const BusMessage& message) override;
  void subscribe(const std::string& name, Handler handler) override;
  // A blocking round trip to the bus daemon: the daemon answers after it
  // has taken every signal sent before on this connection.
  void flush() override;

  // The user whose messages are accepted; this process's user unless a test
  // says otherwise.
  void setAcceptedUid(uid_t uid);
  // How many received messages were dropped for their sender.
  int rejectedCount() const;

 private:
  class Receiver;
  std::unique_ptr<Receiver> receiver_;
};

// The program's bus on the session bus, made on first use.
CommandBus& sessionCommandBus();

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_DBUS_COMMAND_BUS_H_
