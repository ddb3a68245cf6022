#include "platform/desk/testing/private_system_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

namespace zanvo::desk::testing {

PrivateSystemBus::PrivateSystemBus() {
  daemon_ = std::make_unique<zanvo::testing::ChildProcess>(
      ZANVO_DBUS_DAEMON, std::vector<std::string>{"--config-file=" ZANVO_SOURCE_DIR "/platform/desk/testing/system-bus.conf",
                                                   "--address=unix:dir=" + folder_.path().string(), "--nofork",
                                                   "--print-address=1"});
  std::optional<std::string> address = daemon_->readLine();
  if (!address || address->empty()) throw std::runtime_error("the private system bus did not start");
  address_ = *address;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  daemon_->kill();
}

QDBusConnection PrivateSystemBus::connect(const QString& name) const {
  return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
}

LogindManager::~LogindManager() {
  for (int fd : readEnds_) ::close(fd);
}

QDBusUnixFileDescriptor LogindManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  QDBusUnixFileDescriptor lock(ends[1]);  // a copy of its own
  ::close(ends[1]);
  MutexLock hold(mu_);
  requests_.push_back({what, who, why, mode});
  readEnds_.push_back(ends[0]);
  return lock;
}

std::vector<LogindManager::Request> LogindManager::requests() const {
  MutexLock hold(mu_);
  return requests_;
}

int LogindManager::heldLocks() const {
  MutexLock hold(mu_);
  int held = 0;
  for (int fd : readEnds_) {
    pollfd p{fd, POLLIN, 0};
    // A pipe without writers reads as hung up.
    if (::poll(&p, 1, 0) == 0) ++held;
  }
  return held;
}

FakeLogind::FakeLogind(const PrivateSystemBus& bus)
    : name_("fake-logind"), connection_(bus.connect(name_)), manager_(new LogindManager) {
  registered_ = connection_.isConnected() &&
                connection_.registerObject("/org/freedesktop/login1", manager_, QDBusConnection::ExportAllSlots) &&
                connection_.registerService("org.freedesktop.login1");
  thread_.start();
  manager_->moveToThread(&thread_);
}

FakeLogind::~FakeLogind() {
  connection_.unregisterService("org.freedesktop.login1");
  connection_.unregisterObject("/org/freedesktop/login1");
  QDBusConnection::disconnectFromBus(name_);
  QMetaObject::invokeMethod(manager_, [m = manager_] { delete m; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

namespace {

QDBusMessage prepareForSleepSignal(bool start) {
  QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                   "PrepareForSleep");
  signal << start;
  return signal;
}

}  // namespace

bool FakeLogind::prepareForSleep(bool start) { return connection_.send(prepareForSleepSignal(start)); }

bool FakeLogind::prepareForSleepFromStranger(const PrivateSystemBus& bus, bool start) {
  bool sent = false;
  {
    QDBusConnection stranger = bus.connect("stranger");
    sent = stranger.send(prepareForSleepSignal(start));
    stranger.interface()->isServiceRegistered("org.freedesktop.login1");
  }
  QDBusConnection::disconnectFromBus("stranger");
  return sent;
}

}  // namespace zanvo::desk::testing
