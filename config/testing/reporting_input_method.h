// The input method's end of the command channel for tests across two
// processes: a test program started with --input-method runs
// runReportingInputMethod(), which receives commands through the real
// receiver and reports each one back on kTestSeenChannel ("okToUse:true",
// "okToUse:false" or the command word). The command "quit-test" ends it.
#ifndef ZANVO_CONFIG_TESTING_REPORTING_INPUT_METHOD_H_
#define ZANVO_CONFIG_TESTING_REPORTING_INPUT_METHOD_H_

#include <string>

#include <QCoreApplication>
#include <QDBusConnection>

#include "config/settings_command_receiver.h"
#include "platform/dbus_command_bus.h"

namespace zanvo::testing {

inline const std::string kTestSeenChannel = "com.qerdo.inputmethod.ZanvoMac3.TestSeen";

class ReportingHandler : public SettingsCommandHandler {
 public:
  explicit ReportingHandler(CommandBus& bus) : bus_(bus) {}
  void okToUse(bool ok) override { bus_.post({kTestSeenChannel, ok ? "okToUse:true" : "okToUse:false", {}}); }
  void handle(SettingsCommand command) override {
    bus_.post({kTestSeenChannel, std::string(settingsCommandWord(command)), {}});
  }
  bool accessTrusted() override { return true; }

 private:
  CommandBus& bus_;
};

inline int runReportingInputMethod() {
  DBusCommandBus bus(QDBusConnection::sessionBus());
  if (!bus.isConnected()) return 2;
  ReportingHandler handler(bus);
  SettingsCommandReceiver receiver(bus, handler);
  bus.subscribe(std::string(kInputMethodChannel), [](const BusMessage& m) {
    if (m.object == "quit-test") QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}

}  // namespace zanvo::testing

#endif  // ZANVO_CONFIG_TESTING_REPORTING_INPUT_METHOD_H_
