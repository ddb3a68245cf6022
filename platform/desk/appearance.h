// Appearance: whether the desktop asks for a dark appearance.
//
// PortalAppearance asks the desktop portal (org.freedesktop.portal.Settings,
// "org.freedesktop.appearance" / "color-scheme": 1 dark, 2 light) once, with a
// short timeout, and then follows its SettingChanged signal. Without a portal,
// or when the portal states no preference (0), the application palette
// decides: a window colour darker than middle grey is dark (the desktop's
// palette, not one the program set: setProgramPalette). Palette changes are
// followed too. changed() is emitted whenever the answer may have changed;
// callers re-read isDark().
//
// Thread-safety: main thread only; needs a QGuiApplication for the palette
// (without one the palette counts as light).
#ifndef ZANVO_PLATFORM_DESK_APPEARANCE_H_
#define ZANVO_PLATFORM_DESK_APPEARANCE_H_

#include <optional>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>

namespace zanvo::desk {

class Appearance : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual bool isDark() const = 0;

 signals:
  void changed();
};

class PortalAppearance final : public Appearance {
  Q_OBJECT

 public:
  explicit PortalAppearance(QDBusConnection bus, QObject* parent = nullptr);

  bool isDark() const override;
  // The portal's colour scheme as last read or signalled; none without a
  // portal.
  std::optional<int> colorScheme() const { return colorScheme_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  QDBusConnection bus_;
  std::optional<int> colorScheme_;
};

// A fixed answer, for tests and tools; setDark emits changed().
class FixedAppearance final : public Appearance {
  Q_OBJECT

 public:
  explicit FixedAppearance(bool dark = false, QObject* parent = nullptr) : Appearance(parent), dark_(dark) {}
  bool isDark() const override { return dark_; }
  void setDark(bool dark) {
    dark_ = dark;
    emit changed();
  }

 private:
  bool dark_;
};

// The desktop palette's answer alone.
bool paletteIsDark();

// A program that sets its own colours (for a dark preference the desktop's
// palette does not follow) goes through these, so that desktopPalette() and
// paletteIsDark() keep answering with the desktop's palette, never with ours.
QPalette desktopPalette();
// Gives the application `palette`.
void setProgramPalette(const QPalette& palette);
// Gives the application the desktop's palette back.
void restoreDesktopPalette();

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_APPEARANCE_H_
