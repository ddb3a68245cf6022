// SenderWatch: tells when a connection that sent us a message leaves the
// bus, so that state it set on our side can be undone (the settings
// program lowers the input method's database flag and may die before it
// raises it again).
//
// DBusSenderWatch follows unique connection names (":1.42") on one D-Bus
// connection with QDBusServiceWatcher. A sender that has left before watch()
// is reported too, from the event loop.
//
// Thread-safety: main thread only (the thread of the event loop).
#ifndef ZANVO_PLATFORM_DBUS_SENDER_WATCH_H_
#define ZANVO_PLATFORM_DBUS_SENDER_WATCH_H_

#include <functional>
#include <map>
#include <string>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace zanvo {

class SenderWatch {
 public:
  virtual ~SenderWatch() = default;

  // Calls `gone` once, from the event loop, when `sender` leaves the bus (or
  // has left already). Watching a sender again replaces its callback.
  virtual void watch(const std::string& sender, std::function<void()> gone) = 0;
  // Forgets the sender; its callback is not called.
  virtual void unwatch(const std::string& sender) = 0;
};

class DBusSenderWatch final : public QObject, public SenderWatch {
  Q_OBJECT

 public:
  explicit DBusSenderWatch(QDBusConnection connection, QObject* parent = nullptr);

  void watch(const std::string& sender, std::function<void()> gone) override;
  void unwatch(const std::string& sender) override;

 private:
  void left(const QString& sender);

  QDBusConnection connection_;
  QDBusServiceWatcher watcher_;
  std::map<QString, std::function<void()>> callbacks_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_DBUS_SENDER_WATCH_H_
