// The portal and AT-SPI readers against stand-in services on a real private
// session bus (CTest runs this program under dbus-run-session). The services
// live on a connection of their own in a thread of their own, so that the
// readers' blocking calls are answered.
#include <functional>
#include <memory>

#include <cstdlib>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/desk/appearance.h"
#include "platform/desk/screen_reader.h"

namespace zanvo::desk {
namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit FakePortal(uint scheme) : scheme_(scheme) {}

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key) {
    // The first portal version wraps the value twice.
    if (ns == "org.freedesktop.appearance" && key == "color-scheme") {
      return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }
    return QDBusVariant(QString());
  }

 signals:
  void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  uint scheme_;
};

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

// A connection of its own that owns `service` and serves `object` at `path`
// from its own thread.
class ServiceHost {
 public:
  ServiceHost(const QString& service, const QString& path, QObject* object, QDBusConnection::RegisterOptions options)
      : name_("service-" + service), object_(object) {
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_));
    registered_ = connection_->registerObject(path, object_, options) && connection_->registerService(service);
    thread_.start();
    object_->moveToThread(&thread_);
    service_ = service;
  }
  ~ServiceHost() {
    connection_->unregisterService(service_);
    connection_.reset();
    QDBusConnection::disconnectFromBus(name_);
    QMetaObject::invokeMethod(object_, [o = object_] { o->deleteLater(); });
    thread_.quit();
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
  EXPECT_EQ(appearance.colorScheme(), 1);
  EXPECT_TRUE(appearance.isDark());

  QSignalSpy changed(&appearance, &Appearance::changed);
  QMetaObject::invokeMethod(portal, [portal] {
    emit portal->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
  });
  ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
  EXPECT_EQ(appearance.colorScheme(), 2);
  EXPECT_FALSE(appearance.isDark());

  // Another namespace changes nothing.
  QMetaObject::invokeMethod(portal, [portal] {
    emit portal->SettingChanged("org.gnome.desktop.interface", "color-scheme", QDBusVariant(1u));
    emit portal->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(0u));
  });
  ASSERT_TRUE(waitFor([&] { return changed.count() > 1; }));
  EXPECT_EQ(changed.count(), 2);
  // No preference: the (light) palette decides.
  EXPECT_EQ(appearance.colorScheme(), 0);
  EXPECT_FALSE(appearance.isDark());
}

TEST(AppearanceTest, WithoutAPortalThePaletteDecides) {
  PortalAppearance appearance(QDBusConnection::sessionBus());
  EXPECT_FALSE(appearance.colorScheme().has_value());
  EXPECT_EQ(appearance.isDark(), paletteIsDark());

  QSignalSpy changed(&appearance, &Appearance::changed);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QGuiApplication::setPalette(dark);
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(appearance.isDark());
  QGuiApplication::setPalette(QPalette());
  EXPECT_FALSE(appearance.isDark());
}

TEST(ScreenReaderTest, FalseWithoutAnAccessibilityBus) {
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
  QDBusMessage signal = QDBusMessage::createSignal("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                   "PropertiesChanged");
  signal << QString("org.a11y.Status") << QVariantMap{{"ScreenReaderEnabled", false}} << QStringList();
  ASSERT_TRUE(host.connection().send(signal));
  ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
  EXPECT_FALSE(reader.isEnabled());
  EXPECT_EQ(changed.takeFirst().at(0).toBool(), false);

  // An invalidated property is read again.
  QMetaObject::invokeMethod(status, [status] { status->setEnabled(true); }, Qt::BlockingQueuedConnection);
  QDBusMessage invalidated = QDBusMessage::createSignal("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                        "PropertiesChanged");
  invalidated << QString("org.a11y.Status") << QVariantMap() << QStringList{"ScreenReaderEnabled"};
  ASSERT_TRUE(host.connection().send(invalidated));
  ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
  EXPECT_TRUE(reader.isEnabled());
}

}  // namespace
}  // namespace zanvo::desk

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "desk_dbus_test.moc"
