#include "ZanvoMac3Setting/testing/atspi_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>

namespace zanvo::setting::testing {
namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRegistryBus = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// A program under AddressSanitizer on a loaded machine answers slowly; a
// call never answered within this counts as unanswered.
constexpr int kCallLimitMs = 60000;

std::vector<AtspiRef> refsOf(const QVariant& value) {
  std::vector<AtspiRef> refs;
  if (!value.canConvert<QDBusArgument>()) return refs;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QString bus;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> bus >> path;
    argument.endStructure();
    refs.push_back({bus, path.path()});
  }
  argument.endArray();
  return refs;
}

}  // namespace

AtspiClient::AtspiClient(const QString& address, const QString& connectionName)
    : connectionName_(connectionName), bus_(QDBusConnection::connectToBus(address, connectionName)) {}

AtspiClient::~AtspiClient() { QDBusConnection::disconnectFromBus(connectionName_); }

QString AtspiClient::busAddress() {
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallLimitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().toString();
}

bool AtspiClient::registerForEvents() {
  bool all = true;
  for (const char* event : {"object:", "window:", "focus:", "document:"}) {
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kRegistryBus, QStringLiteral("/org/a11y/atspi/registry"), kRegistryBus,
                                       QStringLiteral("RegisterEvent"));
    ask << QString::fromUtf8(event) << QStringList() << bus_.baseService();
    all &= bus_.call(ask, QDBus::Block, kCallLimitMs).type() == QDBusMessage::ReplyMessage;
  }
  return all;
}

QDBusMessage AtspiClient::call(const AtspiRef& ref, const QString& interface, const QString& method,
                               const QVariantList& arguments) {
  QDBusMessage ask = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, method);
  ask.setArguments(arguments);
  QDBusMessage reply = bus_.call(ask, QDBus::Block, kCallLimitMs);
  if (reply.type() == QDBusMessage::ErrorMessage &&
      (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
       reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))) {
    ++unanswered_;
  }
  return reply;
}

QVariant AtspiClient::property(const AtspiRef& ref, const QString& interface, const QString& name) {
  const QDBusMessage reply = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                  {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

std::vector<AtspiRef> AtspiClient::children(const AtspiRef& ref) {
  const QDBusMessage reply = call(ref, kAccessible, QStringLiteral("GetChildren"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return refsOf(reply.arguments().first());
}

QString AtspiClient::name(const AtspiRef& ref) { return property(ref, kAccessible, QStringLiteral("Name")).toString(); }

QString AtspiClient::role(const AtspiRef& ref) {
  const QDBusMessage reply = call(ref, kAccessible, QStringLiteral("GetRoleName"));
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments()[0].toString()
                                                                                     : QString();
}

QRect AtspiClient::extents(const AtspiRef& ref) {
  const QDBusMessage reply = call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QDBusArgument argument = reply.arguments()[0].value<QDBusArgument>();
  int x = 0, y = 0, width = 0, height = 0;
  argument.beginStructure();
  argument >> x >> y >> width >> height;
  argument.endStructure();
  return QRect(x, y, width, height);
}

std::vector<AtspiNode> AtspiClient::applications() {
  std::vector<AtspiNode> programs;
  for (const AtspiRef& ref : children({kRegistryBus, kRootPath})) programs.push_back({ref, name(ref), role(ref), 0});
  return programs;
}

bool AtspiClient::inspect(const AtspiRef& ref) {
  const QDBusMessage state = call(ref, kAccessible, QStringLiteral("GetState"));
  if (state.type() != QDBusMessage::ReplyMessage) return false;
  property(ref, kAccessible, QStringLiteral("Name"));
  property(ref, kAccessible, QStringLiteral("Description"));
  property(ref, kAccessible, QStringLiteral("Parent"));
  property(ref, kAccessible, QStringLiteral("ChildCount"));
  call(ref, kAccessible, QStringLiteral("GetRoleName"));
  call(ref, kAccessible, QStringLiteral("GetIndexInParent"));
  call(ref, kAccessible, QStringLiteral("GetAttributes"));
  call(ref, kAccessible, QStringLiteral("GetRelationSet"));
  const QDBusMessage kinds = call(ref, kAccessible, QStringLiteral("GetInterfaces"));
  const QStringList interfaces = kinds.arguments().isEmpty() ? QStringList() : kinds.arguments()[0].toStringList();
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Component"))) {
    call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u});
  }
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Text"))) {
    call(ref, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    property(ref, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CaretOffset"));
  }
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Action"))) {
    call(ref, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
  }
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Value"))) {
    property(ref, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
  }
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Table"))) {
    property(ref, QStringLiteral("org.a11y.atspi.Table"), QStringLiteral("NRows"));
    call(ref, QStringLiteral("org.a11y.atspi.Table"), QStringLiteral("GetSelectedRows"));
  }
  if (interfaces.contains(QStringLiteral("org.a11y.atspi.Selection"))) {
    property(ref, QStringLiteral("org.a11y.atspi.Selection"), QStringLiteral("NSelectedChildren"));
  }
  return true;
}

std::vector<AtspiNode> AtspiClient::walk(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& visit,
                                         int limit) {
  std::vector<AtspiNode> seen;
  std::vector<std::pair<AtspiRef, int>> stack{{root, 0}};
  while (!stack.empty() && static_cast<int>(seen.size()) < limit) {
    const auto [ref, depth] = stack.back();
    stack.pop_back();
    if (!inspect(ref)) continue;  // gone meanwhile
    AtspiNode node{ref, name(ref), role(ref), depth};
    seen.push_back(node);
    if (visit && !visit(node)) break;
    const std::vector<AtspiRef> below = children(ref);
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
      if (it->path != QStringLiteral("/org/a11y/atspi/null")) stack.push_back({*it, depth + 1});
    }
  }
  return seen;
}

std::optional<AtspiNode> AtspiClient::find(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& match) {
  std::optional<AtspiNode> found;
  walk(root, [&](const AtspiNode& node) {
    if (match(node)) found = node;
    return !found;
  });
  return found;
}

bool AtspiClient::act(const AtspiRef& ref, const QStringList& names) {
  const QString action = QStringLiteral("org.a11y.atspi.Action");
  const int count = property(ref, action, QStringLiteral("NActions")).toInt();
  if (count <= 0) return false;
  // GetName gives the action's own name; GetActions the translated one.
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i) {
    const QDBusMessage named = call(ref, action, QStringLiteral("GetName"), {i});
    if (!named.arguments().isEmpty() && names.contains(named.arguments()[0].toString())) index = i;
  }
  // Not waited for: an action that opens a modal dialog answers only once
  // the dialog has closed.
  QDBusMessage doIt = QDBusMessage::createMethodCall(ref.bus, ref.path, action, QStringLiteral("DoAction"));
  doIt << (index < 0 ? 0 : index);
  return bus_.send(doIt);
}

}  // namespace zanvo::setting::testing
