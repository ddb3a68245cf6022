#include "platform/desk/appearance.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace zanvo::desk {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// A portal that does not answer within this time counts as absent: the
// programs start without waiting on a stuck desktop service.
constexpr int kReadTimeoutMs = 500;

// Read() wraps the value in one or two variants, by portal version.
std::optional<int> schemeOf(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  uint scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(scheme);
}

}  // namespace

namespace {
// The desktop's palette while the program's own is set.
std::optional<QPalette> gDesktopPalette;
}  // namespace

QPalette desktopPalette() { return gDesktopPalette ? *gDesktopPalette : QGuiApplication::palette(); }

void setProgramPalette(const QPalette& palette) {
  if (!gDesktopPalette) gDesktopPalette = QGuiApplication::palette();
  QGuiApplication::setPalette(palette);
}

void restoreDesktopPalette() {
  if (!gDesktopPalette) return;
  const QPalette desktop = *gDesktopPalette;
  gDesktopPalette.reset();
  QGuiApplication::setPalette(desktop);
}

bool paletteIsDark() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return desktopPalette().color(QPalette::Window).lightness() < 128;
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject* parent)
    : Appearance(parent), bus_(std::move(bus)) {
  if (bus_.isConnected()) {
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << QString(kNamespace) << QString(kKey);
    QDBusMessage reply = bus_.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      colorScheme_ = schemeOf(reply.arguments().constFirst());
    }
    bus_.connect(kService, kPath, kInterface, "SettingChanged", this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  }
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool PortalAppearance::isDark() const {
  if (colorScheme_ == 1) return true;
  if (colorScheme_ == 2) return false;
  return paletteIsDark();
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
    emit changed();
  }
  return false;
}

void PortalAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns != kNamespace || key != kKey) return;
  colorScheme_ = schemeOf(value.variant());
  emit changed();
}

}  // namespace zanvo::desk
