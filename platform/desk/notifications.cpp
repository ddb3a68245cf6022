#include "platform/desk/notifications.h"

#include <cstdio>
#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace zanvo::desk {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName, QObject* parent)
    : Notifications(parent), bus_(std::move(bus)), appName_(std::move(appName)) {
  // With the service named, the bus and QtDBus deliver only its owner's
  // signals.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
}

void FreedesktopNotifications::deliver(const NotificationMessage& message) {
  QString body = message.body;
  if (!message.subtitle.isEmpty()) body = message.subtitle + (body.isEmpty() ? QString() : "\n" + body);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << appName_ << uint(0) << QString() << message.title << body
       << QStringList{kDefaultAction, message.title} << QVariantMap() << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, identifier = message.identifier](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            if (reply.isValid()) {
              shown_[reply.value()] = identifier;
            } else {
              std::fprintf(stderr, "notification not shown: %s\n", reply.error().message().toStdString().c_str());
              emit notShown(identifier);
            }
            w->deleteLater();
          });
}

void FreedesktopNotifications::removeAllDelivered() {
  for (const auto& [id, identifier] : shown_) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    bus_.asyncCall(call);
  }
  shown_.clear();
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action) {
  // Ids belong to the server, so another program's notification is not ours.
  auto it = shown_.find(id);
  if (it == shown_.end() || action != kDefaultAction) return;
  emit activated(it->second);
}

void FreedesktopNotifications::onClosed(uint id, uint /*reason*/) { shown_.erase(id); }

}  // namespace zanvo::desk
