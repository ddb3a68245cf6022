// SingleInstance: one settings program per user session. The first program
// owns the name "com.qerdo.inputmethod.ZanvoMac3Setting" on the session bus
// and serves Open(as urls) there; a program started while it runs hands its
// URLs over and ends. The first one brings its window forward and routes the
// first URL it got (urlsReceived).
//
// Without a session bus every program runs alone.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SINGLE_INSTANCE_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SINGLE_INSTANCE_H_

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace zanvo::setting {

class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.qerdo.inputmethod.ZanvoMac3Setting")

 public:
  static constexpr const char* kServiceName = "com.qerdo.inputmethod.ZanvoMac3Setting";
  static constexpr const char* kObjectPath = "/com/qerdo/inputmethod/ZanvoMac3Setting";
  static constexpr const char* kInterface = "com.qerdo.inputmethod.ZanvoMac3Setting";

  enum class Claim { first, another, noBus };

  explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Serves Open and takes the name; `another` when a program has it.
  Claim claim();
  // In a program that did not get the name: hands `urls` (possibly none) to
  // the one that did. False when it could not be reached.
  bool handOver(const QStringList& urls);

 public slots:
  Q_SCRIPTABLE void Open(const QStringList& urls);

 signals:
  void urlsReceived(const QStringList& urls);

 private:
  QDBusConnection bus_;
  bool registered_ = false;
  bool owner_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SINGLE_INSTANCE_H_
