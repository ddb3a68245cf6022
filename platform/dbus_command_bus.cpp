#include "platform/dbus_command_bus.h"

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

namespace zanvo {

namespace {

const QString kPath = QStringLiteral("/com/qerdo/inputmethod/ZanvoMac3");
const QString kMember = QStringLiteral("Notify");

QVariantMap toVariantMap(const PlistDict& info) {
  QVariantMap map;
  for (const auto& [key, value] : info) {
    QVariant v;
    if (auto b = value.boolean()) {
      v = *b;
    } else if (auto i = value.integer()) {
      v = static_cast<qlonglong>(*i);
    } else if (auto r = value.real()) {
      v = *r;
    } else if (const std::string* s = value.string()) {
      v = QString::fromStdString(*s);
    } else {
      continue;  // no wire form
    }
    map.insert(QString::fromStdString(key), v);
  }
  return map;
}

PlistDict fromVariantMap(const QVariantMap& map) {
  PlistDict info;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariant& v = it.value();
    const std::string key = it.key().toStdString();
    switch (v.metaType().id()) {
      case QMetaType::Bool: info.emplace(key, v.toBool()); break;
      case QMetaType::UChar:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong: info.emplace(key, static_cast<int64_t>(v.toLongLong())); break;
      case QMetaType::Double: info.emplace(key, v.toDouble()); break;
      case QMetaType::QString: info.emplace(key, v.toString().toStdString()); break;
      default: break;  // kinds we do not carry
    }
  }
  return info;
}

}  // namespace

class DBusCommandBus::Receiver : public QObject {
  Q_OBJECT

 public:
  explicit Receiver(QDBusConnection c) : connection(std::move(c)), acceptedUid(::getuid()) {}

  QDBusConnection connection;
  uid_t acceptedUid;
  int rejected = 0;
  std::vector<std::pair<std::string, Handler>> handlers;
  std::set<std::string> channels;
  // Unique bus names are never reused while the bus runs, so a sender's uid
  // can be remembered once the bus has told it. A lookup that failed is not:
  // the next message of that sender asks again.
  std::map<QString, uid_t> uidBySender;

  std::optional<uid_t> senderUid(const QString& sender) {
    auto it = uidBySender.find(sender);
    if (it != uidBySender.end()) return it->second;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    call << sender;
    // Block keeps the event loop from delivering the next signal meanwhile,
    // which keeps the order.
    QDBusMessage reply = connection.call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    bool ok = false;
    const uint uid = reply.arguments().first().toUInt(&ok);
    if (!ok) return std::nullopt;
    uidBySender.emplace(sender, uid);
    return uid;
  }

 public Q_SLOTS:
  // Messages are handled one after another in the order they came, even
  // when one arrives while another is being handled (a handler or the
  // sender lookup may let the event loop run): the later one waits its turn.
  void onSignal(const QDBusMessage& message) {
    pending.push_back(message);
    if (dispatching) return;
    dispatching = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{dispatching};
    while (!pending.empty()) {
      const QDBusMessage next = pending.front();
      pending.pop_front();
      handle(next);
    }
  }

 private:
  std::deque<QDBusMessage> pending;
  bool dispatching = false;

  void handle(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2 || args[0].metaType().id() != QMetaType::QString) return;
    auto uid = senderUid(message.service());
    if (!uid || *uid != acceptedUid) {
      ++rejected;
      std::fprintf(stderr, "ignored a message on %s from %s: not sent by this user\n",
                   message.interface().toStdString().c_str(), message.service().toStdString().c_str());
      return;
    }
    BusMessage received;
    received.name = message.interface().toStdString();
    received.object = args[0].toString().toStdString();
    received.sender = message.service().toStdString();
    if (args[1].canConvert<QDBusArgument>()) {
      received.userInfo = fromVariantMap(qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>()));
    } else {
      received.userInfo = fromVariantMap(args[1].toMap());
    }
    auto current = handlers;
    for (const auto& [name, handler] : current) {
      if (name == received.name) handler(received);
    }
  }
};

DBusCommandBus::DBusCommandBus(QDBusConnection connection)
    : receiver_(std::make_unique<Receiver>(std::move(connection))) {}

DBusCommandBus::~DBusCommandBus() = default;

bool DBusCommandBus::isConnected() const { return receiver_->connection.isConnected(); }

void DBusCommandBus::flush() {
  QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
  receiver_->connection.call(ping, QDBus::Block, 5000);
}

void DBusCommandBus::post(const BusMessage& message) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, QString::fromStdString(message.name), kMember);
  signal << QString::fromStdString(message.object) << toVariantMap(message.userInfo);
  receiver_->connection.send(signal);
}

void DBusCommandBus::subscribe(const std::string& name, Handler handler) {
  receiver_->handlers.emplace_back(name, std::move(handler));
  if (!receiver_->channels.insert(name).second) return;
  receiver_->connection.connect(QString(), kPath, QString::fromStdString(name), kMember,
                                receiver_.get(), SLOT(onSignal(QDBusMessage)));
}

void DBusCommandBus::setAcceptedUid(uid_t uid) { receiver_->acceptedUid = uid; }

int DBusCommandBus::rejectedCount() const { return receiver_->rejected; }

CommandBus& sessionCommandBus() {
  // Never destroyed: the connection must outlive every static that posts.
  static auto* bus = new DBusCommandBus(QDBusConnection::sessionBus());
  return *bus;
}

}  // namespace zanvo

#include "dbus_command_bus.moc"
