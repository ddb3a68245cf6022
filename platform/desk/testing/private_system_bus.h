// PrivateSystemBus: a dbus-daemon of the test's own that stands in for the
// system bus. The constructor starts it and points DBUS_SYSTEM_BUS_ADDRESS
// at it, so create it before anything connects to the system bus (QtDBus
// reads the variable once); the destructor ends it.
//
// FakeLogind: logind's Manager on such a bus, on a connection and a thread
// of its own (so that blocking callers are answered): it owns
// "org.freedesktop.login1", grants "delay" inhibitor locks as pipes whose
// far ends it keeps (a lock is held while its pipe has a writer), and sends
// PrepareForSleep.
#ifndef ZANVO_PLATFORM_DESK_TESTING_PRIVATE_SYSTEM_BUS_H_
#define ZANVO_PLATFORM_DESK_TESTING_PRIVATE_SYSTEM_BUS_H_

#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QThread>

#include "base/mutex.h"
#include "engine/testing/child_process.h"
#include "engine/testing/test_env.h"

namespace zanvo::desk::testing {

class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  const std::string& address() const { return address_; }
  // A connection of its own to this bus, named `name`.
  QDBusConnection connect(const QString& name) const;

 private:
  // Holds the daemon's socket: a killed daemon leaves it behind.
  zanvo::testing::ScratchDir folder_;
  std::unique_ptr<zanvo::testing::ChildProcess> daemon_;
  std::string address_;
};

class LogindManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  ~LogindManager() override;

  struct Request {
    QString what, who, why, mode;
  };
  std::vector<Request> requests() const;
  // How many granted locks are still held by someone.
  int heldLocks() const;

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

 private:
  mutable Mutex mu_;
  std::vector<Request> requests_ GUARDED_BY(mu_);
  std::vector<int> readEnds_ GUARDED_BY(mu_);
};

class FakeLogind {
 public:
  explicit FakeLogind(const PrivateSystemBus& bus);
  ~FakeLogind();

  bool registered() const { return registered_; }
  LogindManager& manager() { return *manager_; }
  // PrepareForSleep(start) from logind's own connection.
  bool prepareForSleep(bool start);
  // The same signal from another connection of `bus`, which then makes a
  // round trip to the bus: a signal logind sends afterwards comes later.
  static bool prepareForSleepFromStranger(const PrivateSystemBus& bus, bool start);
  // The unique name of logind's connection.
  QString uniqueName() const { return connection_.baseService(); }

 private:
  QString name_;
  QDBusConnection connection_;
  LogindManager* manager_;
  QThread thread_;
  bool registered_ = false;
};

}  // namespace zanvo::desk::testing

#endif  // ZANVO_PLATFORM_DESK_TESTING_PRIVATE_SYSTEM_BUS_H_
