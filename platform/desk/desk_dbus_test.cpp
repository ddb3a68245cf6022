// The portal and AT-SPI readers against stand-in services on a real private
// session bus (CTest runs this program under dbus-run-session). The services
// live on a connection of their own in a thread of their own, so that the
// readers' blocking calls are answered.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cstdlib>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/desk/appearance.h"
#include "platform/desk/notifications.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/sleep_monitor.h"
#include "platform/desk/testing/private_system_bus.h"
#include "platform/testing/event_loop.h"

namespace zanvo::desk {
namespace {

using zanvo::testing::runLoopUntil;
// Set by main() before a test runs, and pointing at a bus on main()'s stack that outlives the
// tests. The sleep tests put their FakeLogind on it.
testing::PrivateSystemBus* systemBus = nullptr;

// Answers Read with the scheme given at construction. Emitting SettingChanged leaves scheme_ as it
// is, so a test states the new value in the signal itself and a reader has to take it from there.
// The class info sets the interface name under which the slot and the signal are exported.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit FakePortal(uint scheme) : scheme_(scheme) {}

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key) {
    // The first portal version wraps the value twice.
    if (ns == "org.freedesktop.appearance" && key == "color-scheme") {
      // For scheme 1 the reply is a variant holding a variant holding the uint 1, so a reader has
      // to unwrap until it meets the number.
      return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }
    return QDBusVariant(QString());
  }

 signals:
  void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  uint scheme_;
};

// Both properties read the one flag. setEnabled announces nothing on the bus: a test sends
// PropertiesChanged itself, which lets it choose between a signal that carries the value and one
// that only invalidates it. The flag has no lock, so once a ServiceHost serves the object it is to
// be changed on the object's own thread.
class FakeStatus : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
  Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)
  Q_PROPERTY(bool IsEnabled READ screenReaderEnabled)

 public:
  explicit FakeStatus(bool enabled) : enabled_(enabled) {}
  bool screenReaderEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_;
};

// Records what a client asks for. The slots run on the ServiceHost's thread while the test polls
// from the main thread, so `mu` guards both vectors, and the readers return copies that stay valid
// after the lock is released.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    QString app, summary, body;
    QStringList actions;
  };
  size_t shownCount() const {
    std::lock_guard hold(mu);
    return shown.size();
  }
  Shown shownAt(size_t i) const {
    std::lock_guard hold(mu);
    return shown.at(i);
  }
  std::vector<uint> closedIds() const {
    std::lock_guard hold(mu);
    return closed;
  }

 public slots:
  uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& /*hints*/, int /*timeout*/) {
    std::lock_guard hold(mu);
    shown.push_back({app, summary, body, actions});
    // Counted after the push, so the first notification gets id 41 and the second 42. The tests
    // name 41 outright.
    return 40 + static_cast<uint>(shown.size());
  }
  void CloseNotification(uint id) {
    std::lock_guard hold(mu);
    // Only noted down: NotificationClosed is not emitted in answer.
    closed.push_back(id);
  }

 signals:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  mutable std::mutex mu;
  std::vector<Shown> shown;
  std::vector<uint> closed;
};

// A connection of its own that owns `service` and serves `object` at `path`
// from its own thread.
class ServiceHost {
 public:
  // Takes ownership of `object`, which must have no parent and belong to the calling thread, since
  // moveToThread() demands both. The connection's name comes from the service, so hosts of
  // different services can live side by side.
  ServiceHost(const QString& service, const QString& path, QObject* object, QDBusConnection::RegisterOptions options)
      : name_("service-" + service), object_(object) {
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_));
    // The object goes first, so that whoever sees the service name on the bus finds the object
    // already there. Callers check registered(), as a failure of either step is only recorded.
    registered_ = connection_->registerObject(path, object_, options) && connection_->registerService(service);
    thread_.start();
    // From here on calls from the bus reach the object through the event loop of thread_, which
    // keeps answering while the main thread is blocked in a reader's call.
    object_->moveToThread(&thread_);
    service_ = service;
  }
  ~ServiceHost() {
    // The name is given up first, so that a later test finds the service gone. The handle and Qt's
    // named entry both refer to the connection, so both are dropped before the object is deleted.
    connection_->unregisterService(service_);
    connection_.reset();
    QDBusConnection::disconnectFromBus(name_);
    // Deleted on its thread before that thread ends: a deleteLater() posted
    // here could still be queued when quit() ends the loop, and the object
    // and the thread's data would never be freed.
    QMetaObject::invokeMethod(object_, [o = object_] { delete o; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    // thread_ is a member, and destroying a QThread that still runs aborts the program.
    thread_.wait();
  }
  bool registered() const { return registered_; }
  QDBusConnection& connection() { return *connection_; }

 private:
  QString name_;
  QString service_;
  QObject* object_;
  QThread thread_;
  std::unique_ptr<QDBusConnection> connection_;
  bool registered_ = false;
};

TEST(AppearanceTest, ReadsAndFollowsThePortalsColorScheme) {
  auto* portal = new FakePortal(1);
  ServiceHost host("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", portal,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
  ASSERT_TRUE(host.registered());

  PortalAppearance appearance(QDBusConnection::sessionBus());
  // No loop has run yet: the scheme must be known when the constructor returns.
  EXPECT_EQ(appearance.colorScheme(), 1);
  EXPECT_TRUE(appearance.isDark());

  QSignalSpy changed(&appearance, &Appearance::changed);
  // The lambda runs on the portal's thread and this call does not wait for it; the signal comes
  // back over the bus while runLoopUntil turns the main loop.
  QMetaObject::invokeMethod(portal, [portal] {
    emit portal->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
  });
  ASSERT_TRUE(runLoopUntil([&] { return changed.count() > 0; }));
  EXPECT_EQ(appearance.colorScheme(), 2);
  EXPECT_FALSE(appearance.isDark());

  // Another namespace changes nothing.
  QMetaObject::invokeMethod(portal, [portal] {
    emit portal->SettingChanged("org.gnome.desktop.interface", "color-scheme", QDBusVariant(1u));
    emit portal->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(0u));
  });
  ASSERT_TRUE(runLoopUntil([&] { return changed.count() > 1; }));
  // One sender's signals arrive in order, so the foreign one has already been handled when the 0
  // arrives. The second change must be the 0, which the scheme read below confirms.
  EXPECT_EQ(changed.count(), 2);
  // No preference: the (light) palette decides.
  EXPECT_EQ(appearance.colorScheme(), 0);
  EXPECT_FALSE(appearance.isDark());
}

// Needs a bus on which nobody owns the portal's name, so the host of the test above must have
// released it.
TEST(AppearanceTest, WithoutAPortalThePaletteDecides) {
  PortalAppearance appearance(QDBusConnection::sessionBus());
  EXPECT_FALSE(appearance.colorScheme().has_value());
  EXPECT_EQ(appearance.isDark(), paletteIsDark());

  QSignalSpy changed(&appearance, &Appearance::changed);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QGuiApplication::setPalette(dark);
  // No loop runs between setPalette and this check, so the change has to be reported within the
  // call. How often it is reported is left open.
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(appearance.isDark());
  // A default palette sets no colours of its own, so the platform's light one applies again, for
  // this check and for the tests that follow.
  QGuiApplication::setPalette(QPalette());
  EXPECT_FALSE(appearance.isDark());
}

TEST(ScreenReaderTest, FalseWithoutAnAccessibilityBus) {
  // States the precondition, so that a session bus which already has an accessibility service
  // fails here and not in the reader's answer.
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus").value());
  AtspiScreenReader reader(QDBusConnection::sessionBus());
  EXPECT_FALSE(reader.isEnabled());
}

TEST(ScreenReaderTest, ReadsAndFollowsScreenReaderEnabled) {
  auto* status = new FakeStatus(true);
  ServiceHost host("org.a11y.Bus", "/org/a11y/bus", status, QDBusConnection::ExportAllProperties);
  ASSERT_TRUE(host.registered());

  AtspiScreenReader reader(QDBusConnection::sessionBus());
  EXPECT_TRUE(reader.isEnabled());

  QSignalSpy changed(&reader, &ScreenReader::changed);
  // QtDBus does not send PropertiesChanged for exported properties by itself, so the signal is
  // built by hand: interface, changed values, invalidated names. It goes out on the host's
  // connection, so its sender is the owner of org.a11y.Bus.
  QDBusMessage signal = QDBusMessage::createSignal("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                   "PropertiesChanged");
  signal << QString("org.a11y.Status") << QVariantMap{{"ScreenReaderEnabled", false}} << QStringList();
  ASSERT_TRUE(host.connection().send(signal));
  ASSERT_TRUE(runLoopUntil([&] { return changed.count() > 0; }));
  // FakeStatus still holds true at this point, so false can only come from the value in the
  // signal.
  EXPECT_FALSE(reader.isEnabled());
  // Taking the entry out empties the spy, so that the next wait for a count above 0 sees a new
  // change.
  EXPECT_EQ(changed.takeFirst().at(0).toBool(), false);

  // An invalidated property is read again.
  QMetaObject::invokeMethod(status, [status] { status->setEnabled(true); }, Qt::BlockingQueuedConnection);
  QDBusMessage invalidated = QDBusMessage::createSignal("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                        "PropertiesChanged");
  // The map is empty and only the name is given, so the reader has to ask for the value. The
  // blocking call above has finished by now, so the answer is true and not the earlier state.
  invalidated << QString("org.a11y.Status") << QVariantMap() << QStringList{"ScreenReaderEnabled"};
  ASSERT_TRUE(host.connection().send(invalidated));
  ASSERT_TRUE(runLoopUntil([&] { return changed.count() > 0; }));
  EXPECT_TRUE(reader.isEnabled());
}

TEST(NotificationsTest, DeliversThroughTheServerAndReportsTheClickOnOurs) {
  auto* server = new FakeNotificationServer;
  ServiceHost host("org.freedesktop.Notifications", "/org/freedesktop/Notifications", server,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
  ASSERT_TRUE(host.registered());

  FreedesktopNotifications notifications(QDBusConnection::sessionBus(), "赞沃输入法");
  QSignalSpy activated(&notifications, &Notifications::activated);
  notifications.deliver({"update_alert", "赞沃输入法有更新了！", "3.1", "点击检查更新以获取更新。"});
  // deliver() is not taken to have reached the server when it returns, so the server's own record
  // is polled.
  ASSERT_TRUE(runLoopUntil([&] { return server->shownCount() == 1; }));
  const FakeNotificationServer::Shown shown = server->shownAt(0);
  EXPECT_EQ(shown.app, "赞沃输入法");
  EXPECT_EQ(shown.summary, "赞沃输入法有更新了！");
  EXPECT_EQ(shown.body, "3.1\n点击检查更新以获取更新。");
  // The list alternates keys and labels, so index 0 is the first key. value() gives an empty
  // string for an empty list, which fails the check without a crash.
  EXPECT_EQ(shown.actions.value(0), "default");

  // Clicks count once the server's answer (id 41) has arrived.
  ASSERT_TRUE(runLoopUntil([&] { return notifications.shownCount() == 1; }));
  // Another program's notification, another action, a stranger's signal:
  // none is ours. The stranger's round trip to the bus puts its signal
  // before the server's last one.
  QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
  QDBusMessage fake = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                 "ActionInvoked");
  // Id and action are those of the real click; only the sender differs. Were it accepted,
  // activated() would be counted twice.
  fake << uint(41) << QString("default");
  ASSERT_TRUE(stranger.send(fake));
  stranger.interface()->isServiceRegistered("org.freedesktop.Notifications");
  QMetaObject::invokeMethod(server, [server] {
    // The first two emissions each miss in one argument, the id or the action. The fitting one
    // comes last, so once it is reported the others have been passed over.
    emit server->ActionInvoked(7, "default");
    emit server->ActionInvoked(41, "other");
    emit server->ActionInvoked(41, "default");
  });
  ASSERT_TRUE(runLoopUntil([&] { return activated.count() > 0; }));
  QDBusConnection::disconnectFromBus("stranger");
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.takeFirst().at(0).toString(), "update_alert");

  notifications.removeAllDelivered();
  ASSERT_TRUE(runLoopUntil([&] { return server->closedIds().size() == 1; }));
  // The id given back is the one the server's answer assigned, not the caller's "update_alert".
  EXPECT_EQ(server->closedIds()[0], 41u);
}

TEST(SleepMonitorTest, HoldsADelayLockThatSleepReleasesAndWakeRetakes) {
  testing::FakeLogind logind(*systemBus);
  ASSERT_TRUE(logind.registered());
  LogindSleepMonitor monitor(QDBusConnection::systemBus(), "赞沃输入法", "closing its databases");
  EXPECT_EQ(monitor.logindOwner(), logind.uniqueName());
  // The owner is checked right after construction, but the lock is waited for, since it depends on
  // an answer that the loop brings.
  ASSERT_TRUE(runLoopUntil([&] { return monitor.holdsLock(); }));
  ASSERT_EQ(logind.manager().requests().size(), 1u);
  EXPECT_EQ(logind.manager().requests()[0].what, "sleep");
  EXPECT_EQ(logind.manager().requests()[0].mode, "delay");
  EXPECT_EQ(logind.manager().requests()[0].who, "赞沃输入法");
  EXPECT_EQ(logind.manager().heldLocks(), 1);

  std::vector<std::string> events;
  // Neither 0 nor 1, so a handler that never ran cannot pass for a count.
  int locksWhileSleeping = -1;
  QObject::connect(&monitor, &SleepMonitor::willSleep, [&] {
    events.push_back("sleep");
    // Counted inside the handler, because the lock is released once the handlers are done and a
    // later look would miss it.
    locksWhileSleeping = logind.manager().heldLocks();
  });
  QObject::connect(&monitor, &SleepMonitor::didWake, [&] { events.push_back("wake"); });

  ASSERT_TRUE(logind.prepareForSleep(true));
  ASSERT_TRUE(runLoopUntil([&] { return !events.empty(); }));
  EXPECT_EQ(locksWhileSleeping, 1);  // held while the handlers ran
  ASSERT_TRUE(runLoopUntil([&] { return logind.manager().heldLocks() == 0; }));
  EXPECT_FALSE(monitor.holdsLock());

  ASSERT_TRUE(logind.prepareForSleep(false));
  ASSERT_TRUE(runLoopUntil([&] { return monitor.holdsLock(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep", "wake"}));
  // One request from the start and one after the wake: a released lock cannot be used again, so a
  // new one is asked for. One held lock shows that the first did not linger.
  EXPECT_EQ(logind.manager().requests().size(), 2u);
  EXPECT_EQ(logind.manager().heldLocks(), 1);
}

TEST(SleepMonitorTest, IgnoresPrepareForSleepFromAnotherSender) {
  testing::FakeLogind logind(*systemBus);
  ASSERT_TRUE(logind.registered());
  LogindSleepMonitor monitor(QDBusConnection::systemBus(), "赞沃输入法", "closing its databases");
  ASSERT_TRUE(runLoopUntil([&] { return monitor.holdsLock(); }));
  int sleeps = 0;
  QObject::connect(&monitor, &SleepMonitor::willSleep, [&] { ++sleeps; });

  int wakes = 0;
  QObject::connect(&monitor, &SleepMonitor::didWake, [&] { ++wakes; });

  // logind's own wake, sent after the stranger's sleep, marks the end.
  ASSERT_TRUE(testing::FakeLogind::prepareForSleepFromStranger(*systemBus, true));
  ASSERT_TRUE(logind.prepareForSleep(false));
  ASSERT_TRUE(runLoopUntil([&] { return wakes == 1; }));
  // This count decides the test: a lock given up for a false sleep could have been retaken at the
  // wake and would look the same below.
  EXPECT_EQ(sleeps, 0);
  EXPECT_TRUE(monitor.holdsLock());
  EXPECT_EQ(logind.manager().heldLocks(), 1);
}

}  // namespace
}  // namespace zanvo::desk

// Sets up what the tests share, in an order that matters: the platform plugin is chosen before
// QGuiApplication is built, and the private bus exists before anything asks for the system bus.
// The locals go in reverse, so the application ends before the bus does. A QT_QPA_PLATFORM that is
// already set is kept, as setenv is told not to overwrite.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Before anything connects to the system bus.
  zanvo::desk::testing::PrivateSystemBus bus;
  zanvo::desk::systemBus = &bus;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "desk_dbus_test.moc"
