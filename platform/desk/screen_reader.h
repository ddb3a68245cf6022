// ScreenReader: whether a screen reader runs, the desktop's counterpart of
// "VoiceOver is running".
//
// AtspiScreenReader reads the AT-SPI property "ScreenReaderEnabled" of
// org.a11y.Status on the session bus's org.a11y.Bus (/org/a11y/bus) once,
// with a short timeout, and follows its PropertiesChanged signal. Without an
// accessibility bus (no owner of org.a11y.Bus: nothing is started for the
// question) the answer is false.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_DESK_SCREEN_READER_H_
#define ZANVO_PLATFORM_DESK_SCREEN_READER_H_

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace zanvo::desk {

class ScreenReader : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual bool isEnabled() const = 0;

 signals:
  void changed(bool enabled);
};

class AtspiScreenReader final : public ScreenReader {
  Q_OBJECT

 public:
  explicit AtspiScreenReader(QDBusConnection bus, QObject* parent = nullptr);
  bool isEnabled() const override { return enabled_; }

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& values,
                           const QStringList& invalidated);

 private:
  void read();

  QDBusConnection bus_;
  bool enabled_ = false;
};

// A fixed answer, for tests and tools; setEnabled emits changed().
class FixedScreenReader final : public ScreenReader {
  Q_OBJECT

 public:
  explicit FixedScreenReader(bool enabled = false, QObject* parent = nullptr)
      : ScreenReader(parent), enabled_(enabled) {}
  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool enabled) {
    enabled_ = enabled;
    emit changed(enabled);
  }

 private:
  bool enabled_;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_SCREEN_READER_H_
