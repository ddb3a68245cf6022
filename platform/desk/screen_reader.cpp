/*
 * Mirrors one D-Bus property in enabled_, which isEnabled() returns without touching the bus. The
 * constructor subscribes and then calls read(); later signals go through onPropertiesChanged(),
 * which is where changed() is emitted.
 */
#include "platform/desk/screen_reader.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace zanvo::desk {

namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";
constexpr const char* kProperty = "ScreenReaderEnabled";
constexpr int kReadTimeoutMs = 500;

}  // namespace

AtspiScreenReader::AtspiScreenReader(QDBusConnection bus, QObject* parent)
    : ScreenReader(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  // Subscribed before the first read, so that a change made while the read is under way still
  // arrives as a signal.
  bus_.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  read();
}

void AtspiScreenReader::read() {
  QDBusConnectionInterface* daemon = bus_.interface();
  if (!daemon || !daemon->isServiceRegistered(kService).value()) {
    enabled_ = false;
    return;
  }
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kInterface) << QString(kProperty);
  QDBusMessage reply = bus_.call(get, QDBus::Block, kReadTimeoutMs);
  // An error reply, which is also what a timeout gives, and a reply without arguments count as
  // false.
  enabled_ = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
             reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void AtspiScreenReader::onPropertiesChanged(const QString& interface, const QVariantMap& values,
                                            const QStringList& invalidated) {
  if (interface != kInterface) return;
  bool before = enabled_;
  if (auto it = values.find(kProperty); it != values.end()) {
    enabled_ = it->toBool();
  } else if (invalidated.contains(kProperty)) {
    // An invalidated property is named without its new value, so it has to be fetched, which
    // blocks for up to kReadTimeoutMs.
    read();
  } else {
    return;
  }
  // read() changes enabled_ silently; comparing with the earlier value here covers both branches
  // and keeps a repeated value from being emitted.
  if (enabled_ != before) emit changed(enabled_);
}

}  // namespace zanvo::desk
