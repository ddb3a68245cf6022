/*
 * Follows logind's sleep signal and holds a delay lock between sleeps. ownerChanged() is the entry
 * for logind coming, going or being replaced, and onPrepareForSleep() for the sleep cycle; both
 * work through takeLock() and releaseLock(). The state they share is owner_, which decides whose
 * signals count, and lock_ with lockRequested_, which keep a second lock from being requested.
 */
#include "platform/desk/sleep_monitor.h"

#include <cstdio>
#include <utility>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace zanvo::desk {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection systemBus, QString who, QString why, QObject* parent)
    : SleepMonitor(parent),
      bus_(std::move(systemBus)),
      who_(std::move(who)),
      why_(std::move(why)),
      ownerWatch_(QString::fromLatin1(kService), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  if (!bus_.isConnected()) {
    std::fprintf(stderr, "no system bus: sleep and wake are not followed\n");
    return;
  }
  connect(&ownerWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
  bus_.connect(QString::fromLatin1(kService), kPath, kManager, QStringLiteral("PrepareForSleep"), this,
               SLOT(onPrepareForSleep(QDBusMessage)));
  // Asked once, at start: the bus daemon answers at once.
  if (QDBusConnectionInterface* daemon = bus_.interface()) {
    // Asked after the watcher is connected, so that an owner change in between is not missed. The
    // watcher reports changes only, so a logind that already runs has to be looked up here.
    QDBusReply<QString> owner = daemon->serviceOwner(QString::fromLatin1(kService));
    if (owner.isValid()) ownerChanged(owner.value());
  }
}

void LogindSleepMonitor::ownerChanged(const QString& owner) {
  owner_ = owner;
  // A lock dies with the logind that granted it.
  releaseLock();
  // An empty owner means that logind has left the bus: the old lock is dropped and none is
  // requested.
  if (!owner_.isEmpty()) takeLock();
}

void LogindSleepMonitor::onPrepareForSleep(const QDBusMessage& message) {
  // A signal carries its sender's unique name, not the well-known one, hence the comparison with
  // owner_. The check for an empty owner_ keeps a message without a sender from matching when
  // logind is absent.
  if (owner_.isEmpty() || message.service() != owner_) {
    std::fprintf(stderr, "ignored PrepareForSleep from %s: not logind\n", message.service().toStdString().c_str());
    return;
  }
  const QList<QVariant> args = message.arguments();
  if (args.size() != 1 || args[0].metaType().id() != QMetaType::Bool) return;
  if (args[0].toBool()) {
    emit willSleep();
    releaseLock();
  } else {
    emit didWake();
    takeLock();
  }
}

void LogindSleepMonitor::takeLock() {
  // Granting is asynchronous, so lock_ alone does not show a request under way; lockRequested_
  // covers the time until the reply.
  if (lock_.isValid() || lockRequested_) return;
  lockRequested_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), kPath, kManager,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << who_ << why_ << QStringLiteral("delay");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    // Cleared on success and on failure alike, so that after a refusal the next wake or owner
    // change can ask again.
    lockRequested_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
    if (reply.isValid() && reply.value().isValid()) {
      lock_ = reply.value();
    } else {
      std::fprintf(stderr, "no sleep inhibitor lock: %s\n", reply.error().message().toStdString().c_str());
    }
    // The watcher is still emitting finished() here, so it is deleted later from the event loop.
    w->deleteLater();
  });
}

void LogindSleepMonitor::releaseLock() {
  // The lock is the file descriptor: closing our only copy releases it.
  lock_ = QDBusUnixFileDescriptor();
}

}  // namespace zanvo::desk
