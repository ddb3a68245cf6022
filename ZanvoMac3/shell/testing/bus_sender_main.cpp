// A stand-in for the settings program on the session bus, for the tests of
// the command channel: it posts the command words read from standard input
// and answers "sent" once the bus has them. First it prints its unique
// connection name.
//   okToUse true|false    "okToUse" with its flag
//   <word>                the word, without user information
#include <cstdio>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "config/settings_command.h"
#include "platform/dbus_command_bus.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 2;
  zanvo::DBusCommandBus commands(bus);
  std::cout << bus.baseService().toStdString() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    zanvo::BusMessage message{std::string(zanvo::kInputMethodChannel), line, {}};
    if (line.starts_with("okToUse ")) {
      message.object = "okToUse";
      message.userInfo = {{"okToUse", zanvo::PlistValue(line == "okToUse true")}};
    }
    commands.post(message);
    // A round trip to the bus daemon: our signal has gone out before it.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    std::cout << "sent" << std::endl;
  }
  return 0;
}
