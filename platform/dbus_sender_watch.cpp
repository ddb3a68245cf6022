#include "platform/dbus_sender_watch.h"

#include <utility>

#include <QDBusConnectionInterface>
#include <QMetaObject>

namespace zanvo {

DBusSenderWatch::DBusSenderWatch(QDBusConnection connection, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      watcher_(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration) {
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { left(name); });
}

void DBusSenderWatch::watch(const std::string& sender, std::function<void()> gone) {
  if (sender.empty()) return;
  const QString name = QString::fromStdString(sender);
  const bool known = callbacks_.contains(name);
  callbacks_[name] = std::move(gone);
  if (known) return;
  watcher_.addWatchedService(name);
  // The sender may have left between its message and this watch: the
  // watcher would never hear of it. Unique names are never reused, so a
  // name without owner now stays without one.
  QDBusConnectionInterface* bus = connection_.interface();
  if (bus && !bus->isServiceRegistered(name).value()) {
    QMetaObject::invokeMethod(this, [this, name] { left(name); }, Qt::QueuedConnection);
  }
}

void DBusSenderWatch::unwatch(const std::string& sender) {
  const QString name = QString::fromStdString(sender);
  if (callbacks_.erase(name) > 0) watcher_.removeWatchedService(name);
}

void DBusSenderWatch::left(const QString& sender) {
  auto it = callbacks_.find(sender);
  if (it == callbacks_.end()) return;
  std::function<void()> gone = std::move(it->second);
  callbacks_.erase(it);
  watcher_.removeWatchedService(sender);
  if (gone) gone();
}

}  // namespace zanvo
