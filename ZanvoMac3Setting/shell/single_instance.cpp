#include "ZanvoMac3Setting/shell/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace zanvo::setting {

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() {
  if (owner_) bus_.unregisterService(kServiceName);
  if (registered_) bus_.unregisterObject(kObjectPath);
}

SingleInstance::Claim SingleInstance::claim() {
  if (!bus_.isConnected()) return Claim::noBus;
  // The object first: a second program may call the moment the name is ours.
  registered_ = bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
  QDBusConnectionInterface* daemon = bus_.interface();
  if (!daemon) return Claim::noBus;
  const auto reply = daemon->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
  owner_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
  if (owner_) return Claim::first;
  if (registered_) {
    bus_.unregisterObject(kObjectPath);
    registered_ = false;
  }
  return Claim::another;
}

bool SingleInstance::handOver(const QStringList& urls) {
  QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, "Open");
  call << urls;
  const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Open(const QStringList& urls) { emit urlsReceived(urls); }

}  // namespace zanvo::setting
