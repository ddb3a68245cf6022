// SleepMonitor: the system going to sleep and waking up, so that the input
// method can close its databases before the machine sleeps and open them
// again after.
//
// LogindSleepMonitor follows logind on the system bus:
//   - it holds a "delay" inhibitor lock for sleep (Manager.Inhibit), so that
//     the system waits for it (up to logind's InhibitDelayMaxSec);
//   - Manager.PrepareForSleep(true) emits willSleep(); its handlers run
//     inside the emission, and once they return the lock is released, which
//     lets the system sleep;
//   - PrepareForSleep(false) emits didWake(), then takes a new lock.
// The signal is taken only from the connection that owns
// "org.freedesktop.login1" (followed with a QDBusServiceWatcher); a
// PrepareForSleep from any other sender is ignored with a console line. A
// logind that starts again later gets a new lock. Without a system bus or
// logind the monitor stays silent.
//
// FakeSleepMonitor emits on request, for tests.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_DESK_SLEEP_MONITOR_H_
#define ZANVO_PLATFORM_DESK_SLEEP_MONITOR_H_

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace zanvo::desk {

class SleepMonitor : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void willSleep();
  void didWake();
};

class LogindSleepMonitor final : public SleepMonitor {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.login1";

  // `who` and `why` are what logind lists for the lock.
  LogindSleepMonitor(QDBusConnection systemBus, QString who, QString why, QObject* parent = nullptr);

  // Whether an inhibitor lock is held now.
  bool holdsLock() const { return lock_.isValid(); }
  // The unique name of logind's connection as last seen; empty when none.
  const QString& logindOwner() const { return owner_; }

 private slots:
  void onPrepareForSleep(const QDBusMessage& message);

 private:
  void takeLock();
  void releaseLock();
  void ownerChanged(const QString& owner);

  QDBusConnection bus_;
  QString who_;
  QString why_;
  QDBusServiceWatcher ownerWatch_;
  QString owner_;
  QDBusUnixFileDescriptor lock_;
  bool lockRequested_ = false;
};

class FakeSleepMonitor final : public SleepMonitor {
  Q_OBJECT

 public:
  using SleepMonitor::SleepMonitor;
  void sleep() { emit willSleep(); }
  void wake() { emit didWake(); }
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_SLEEP_MONITOR_H_
