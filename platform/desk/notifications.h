// Notifications: messages to the user in the desktop's notification area,
// each with an identifier of ours, and the click on one of them.
//
// FreedesktopNotifications talks to org.freedesktop.Notifications on the
// session bus: deliver() is one Notify call (asynchronous: nothing waits
// for the server), the subtitle going above the body; a click is the
// server's ActionInvoked signal for the "default" action of a notification
// this object delivered, taken only from the owner of the service, and
// emits activated() with the identifier. A message the server did not take
// (none runs: sway's session has no notification service unless one is
// installed) emits notShown() with its identifier. removeAllDelivered()
// closes the notifications this object delivered that are still shown.
//
// FakeNotifications records, for tests.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_DESK_NOTIFICATIONS_H_
#define ZANVO_PLATFORM_DESK_NOTIFICATIONS_H_

#include <cstddef>
#include <map>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace zanvo::desk {

struct NotificationMessage {
  QString identifier;
  QString title;
  QString subtitle;
  QString body;

  bool operator==(const NotificationMessage&) const = default;
};

class Notifications : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual void deliver(const NotificationMessage& message) = 0;
  virtual void removeAllDelivered() = 0;

 signals:
  // The user clicked the notification with this identifier.
  void activated(const QString& identifier);
  // No server showed the message with this identifier.
  void notShown(const QString& identifier);
};

class FreedesktopNotifications final : public Notifications {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";

  // `appName` is the name the server shows beside each message.
  FreedesktopNotifications(QDBusConnection bus, QString appName, QObject* parent = nullptr);

  void deliver(const NotificationMessage& message) override;
  void removeAllDelivered() override;
  // Notifications the server took and has not closed.
  size_t shownCount() const { return shown_.size(); }

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  QString appName_;
  // Server id -> our identifier, while shown.
  std::map<uint, QString> shown_;
};

class FakeNotifications final : public Notifications {
  Q_OBJECT

 public:
  using Notifications::Notifications;

  void deliver(const NotificationMessage& message) override { delivered.push_back(message); }
  void removeAllDelivered() override { ++removals; }
  void click(const QString& identifier) { emit activated(identifier); }

  std::vector<NotificationMessage> delivered;
  int removals = 0;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_NOTIFICATIONS_H_
