/*
 * Talks to the accessibility bus over D-Bus the way a screen reader does, to read a program's tree
 * of objects and trigger actions in it. busAddress asks the session bus where the accessibility
 * bus is, and a client is then built on that address. Single questions block through call; tree
 * walks send many questions at once through send and collect them through await. Both ways add to
 * the shared unanswered_ count when a program gives no reply, while other errors simply yield
 * empty results. walk and find share one depth-first traversal and differ in how much they ask of
 * each object.
 */
#include "ZanvoMac3Setting/testing/atspi_client.h"

#include <algorithm>
#include <cstddef>
#include <optional>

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
// Objects asked at once: a table's cells go in batches, so that the calls
// waiting for an answer stay far below the bus's limit.
constexpr size_t kBatch = 32;

// Reads an array of (bus name, object path) pairs. The argument is a forward-only stream, so the
// fields must be taken in the order they were sent; a value of another kind gives an empty list.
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

// Qt keeps connections by name and the destructor closes this one by name, so clients alive at the
// same time need different names.
AtspiClient::AtspiClient(const QString& address, const QString& connectionName)
    : connectionName_(connectionName), bus_(QDBusConnection::connectToBus(address, connectionName)) {}

AtspiClient::~AtspiClient() { QDBusConnection::disconnectFromBus(connectionName_); }

// Returns an empty string when the session bus or the accessibility service gives no usable reply;
// the constructor needs a real address.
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
    // `&=` does not short-circuit, so a refused event class does not keep the later ones from
    // being registered; the result is true only if all four were accepted.
    all &= bus_.call(ask, QDBus::Block, kCallLimitMs).type() == QDBusMessage::ReplyMessage;
  }
  return all;
}

// Blocks until the reply or the limit and returns errors as they are, so callers must check the
// type before reading arguments.
QDBusMessage AtspiClient::call(const AtspiRef& ref, const QString& interface, const QString& method,
                               const QVariantList& arguments) {
  QDBusMessage ask = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, method);
  ask.setArguments(arguments);
  QDBusMessage reply = bus_.call(ask, QDBus::Block, kCallLimitMs);
  // Only a timeout or a lost connection counts as unanswered. An error such as an unknown object
  // is still an answer, and is normal when an object has just gone.
  if (reply.type() == QDBusMessage::ErrorMessage &&
      (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
       reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))) {
    ++unanswered_;
  }
  return reply;
}

// Properties.Get wraps its value in a D-Bus variant, which is unwrapped here. A failed call gives
// an invalid QVariant, so name() then returns an empty string.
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

// No value means that the call failed. An object that answers with the null reference still gives
// a value here, which isNull recognises.
std::optional<AtspiRef> AtspiClient::childAtIndex(const AtspiRef& ref, int index) {
  const QDBusMessage reply = call(ref, kAccessible, QStringLiteral("GetChildAtIndex"), {index});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
  QString bus;
  QDBusObjectPath path;
  argument.beginStructure();
  argument >> bus >> path;
  argument.endStructure();
  return AtspiRef{bus, path.path()};
}

bool AtspiClient::isNull(const AtspiRef& ref) { return ref.path == QStringLiteral("/org/a11y/atspi/null"); }

QString AtspiClient::name(const AtspiRef& ref) { return property(ref, kAccessible, QStringLiteral("Name")).toString(); }

QString AtspiClient::role(const AtspiRef& ref) {
  const QDBusMessage reply = call(ref, kAccessible, QStringLiteral("GetRoleName"));
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments()[0].toString()
                                                                                     : QString();
}

// The argument is written 0u because D-Bus methods are matched by signature, and a plain 0 would
// go out as a signed integer. Failure gives an empty rectangle.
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

// The registry's root has the running accessible programs as its children. Each one costs two more
// blocking calls, for its name and role.
std::vector<AtspiNode> AtspiClient::applications() {
  std::vector<AtspiNode> programs;
  for (const AtspiRef& ref : children({kRegistryBus, kRootPath})) programs.push_back({ref, name(ref), role(ref), 0});
  return programs;
}

// Returns at once without waiting. Pass the result to await, since only that notices a missing
// answer and counts it.
QDBusPendingCall AtspiClient::send(const AtspiRef& ref, const QString& interface, const QString& method,
                                   const QVariantList& arguments) {
  QDBusMessage ask = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, method);
  ask.setArguments(arguments);
  return bus_.asyncCall(ask, kCallLimitMs);
}

QDBusPendingCall AtspiClient::sendGet(const AtspiRef& ref, const QString& interface, const QString& name) {
  return send(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
}

// Waits for a call made with send and counts silence by the same rule as call, so batched and
// single questions add to one total.
QDBusMessage AtspiClient::await(QDBusPendingCall& pending) {
  pending.waitForFinished();
  QDBusMessage reply = pending.reply();
  if (reply.type() == QDBusMessage::ErrorMessage &&
      (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
       reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))) {
    ++unanswered_;
  }
  return reply;
}

// Answers come back in the order of `refs`, one entry each, also for objects that have gone. With
// `everything` false an object costs three calls; with it true, eleven in the first round and up
// to nine in the second, depending on its interfaces.
std::vector<AtspiClient::Answers> AtspiClient::inspectAll(const std::vector<AtspiRef>& refs, bool everything) {
  const QString component = QStringLiteral("org.a11y.atspi.Component");
  const QString text = QStringLiteral("org.a11y.atspi.Text");
  const QString action = QStringLiteral("org.a11y.atspi.Action");
  const QString value = QStringLiteral("org.a11y.atspi.Value");
  const QString table = QStringLiteral("org.a11y.atspi.Table");
  const QString selection = QStringLiteral("org.a11y.atspi.Selection");
  // First what every object answers (what the walk keeps, and when asked
  // everything, the rest).
  struct Asked {
    // These three are asked in both modes; the members below are filled only when everything is
    // asked.
    QDBusPendingCall name, role, children;
    std::optional<QDBusPendingCall> state, interfaces;
    std::vector<QDBusPendingCall> rest;
  };
  std::vector<Asked> asked;
  asked.reserve(refs.size());
  // All first-round calls go out before any is awaited, so the batch does not pay a full round
  // trip for each question.
  for (const AtspiRef& ref : refs) {
    Asked a{sendGet(ref, kAccessible, QStringLiteral("Name")), send(ref, kAccessible, QStringLiteral("GetRoleName")),
            send(ref, kAccessible, QStringLiteral("GetChildren")), std::nullopt, std::nullopt, {}};
    if (everything) {
      a.state = send(ref, kAccessible, QStringLiteral("GetState"));
      a.interfaces = send(ref, kAccessible, QStringLiteral("GetInterfaces"));
      a.rest = {sendGet(ref, kAccessible, QStringLiteral("Description")),
                sendGet(ref, kAccessible, QStringLiteral("Parent")),
                sendGet(ref, kAccessible, QStringLiteral("ChildCount")),
                send(ref, kAccessible, QStringLiteral("GetIndexInParent")),
                send(ref, kAccessible, QStringLiteral("GetAttributes")),
                send(ref, kAccessible, QStringLiteral("GetRelationSet"))};
    }
    asked.push_back(std::move(a));
  }
  std::vector<Answers> answers(refs.size());
  std::vector<QDBusPendingCall> more;
  for (size_t i = 0; i < refs.size(); ++i) {
    Asked& a = asked[i];
    Answers& out = answers[i];
    // Awaited first because, when no state was asked for, this reply also decides whether the
    // object is alive.
    const QDBusMessage name = await(a.name);
    // An object gone meanwhile answers every call with an error.
    out.alive = (a.state ? await(*a.state) : name).type() == QDBusMessage::ReplyMessage;
    if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty()) {
      out.name = name.arguments().first().value<QDBusVariant>().variant().toString();
    }
    const QDBusMessage role = await(a.role);
    if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty()) {
      out.role = role.arguments().first().toString();
    }
    const QDBusMessage children = await(a.children);
    if (children.type() == QDBusMessage::ReplyMessage && !children.arguments().isEmpty()) {
      out.children = refsOf(children.arguments().first());
    }
    // The contents are not used; awaiting them is what records a program that fails to answer.
    for (QDBusPendingCall& call : a.rest) await(call);
    // Empty when only the basics were asked, which leaves out the whole second round for this
    // object.
    if (!a.interfaces) continue;
    // The child just past those listed: what a screen reader asks by a count
    // it read before a scroll bar hid or a row went.
    more.push_back(send(refs[i], kAccessible, QStringLiteral("GetChildAtIndex"),
                        {static_cast<int>(out.children.size())}));
    // Then what the object's interfaces add.
    const QDBusMessage kinds = await(*a.interfaces);
    const QStringList interfaces = kinds.arguments().isEmpty() ? QStringList() : kinds.arguments()[0].toStringList();
    const AtspiRef& ref = refs[i];
    if (interfaces.contains(component)) more.push_back(send(ref, component, QStringLiteral("GetExtents"), {0u}));
    if (interfaces.contains(text)) {
      more.push_back(send(ref, text, QStringLiteral("GetText"), {0, -1}));
      more.push_back(sendGet(ref, text, QStringLiteral("CaretOffset")));
    }
    if (interfaces.contains(action)) more.push_back(send(ref, action, QStringLiteral("GetActions")));
    if (interfaces.contains(value)) more.push_back(sendGet(ref, value, QStringLiteral("CurrentValue")));
    if (interfaces.contains(table)) {
      more.push_back(sendGet(ref, table, QStringLiteral("NRows")));
      more.push_back(send(ref, table, QStringLiteral("GetSelectedRows")));
    }
    if (interfaces.contains(selection)) more.push_back(sendGet(ref, selection, QStringLiteral("NSelectedChildren")));
  }
  // As with `rest`, only whether these are answered matters.
  for (QDBusPendingCall& call : more) await(call);
  return answers;
}

bool AtspiClient::inspect(const AtspiRef& ref) { return inspectAll({ref}, true).front().alive; }

std::vector<AtspiNode> AtspiClient::walk(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& visit,
                                         int limit) {
  return walkAsking(root, visit, limit, true);
}

// Visits parents before children and siblings in order, and returns the nodes visited. The limit
// also ends a walk through a tree that names an ancestor as a child, since visited objects are not
// remembered for comparison.
std::vector<AtspiNode> AtspiClient::walkAsking(const AtspiRef& root,
                                               const std::function<bool(const AtspiNode&)>& visit, int limit,
                                               bool everything) {
  struct Inspected {
    AtspiNode node;
    std::vector<AtspiRef> children;
  };
  std::vector<AtspiNode> seen;
  std::vector<Inspected> stack;  // the next to visit last
  // Asks the objects `refs` (at most as many as the limit leaves room for),
  // a batch at a time, and stacks those not gone meanwhile.
  auto stackUp = [&](const std::vector<AtspiRef>& refs, int depth) {
    // Counts both visited and waiting nodes, so together they never exceed the limit: with limit
    // 10, 4 seen and 3 stacked, at most 3 more are asked. The max keeps a negative difference from
    // becoming a huge size_t.
    const size_t room = static_cast<size_t>(std::max(0, limit - static_cast<int>(seen.size() + stack.size())));
    std::vector<AtspiRef> asked;
    for (const AtspiRef& ref : refs) {
      if (asked.size() >= room) break;
      // Null references are dropped without using up room.
      if (!isNull(ref)) asked.push_back(ref);
    }
    std::vector<Inspected> found;
    // 70 references, for example, go as batches of 32, 32 and 6, each fully answered before the
    // next is sent.
    for (size_t from = 0; from < asked.size(); from += kBatch) {
      const std::vector<AtspiRef> batch(asked.begin() + static_cast<std::ptrdiff_t>(from),
                                        asked.begin() + static_cast<std::ptrdiff_t>(std::min(asked.size(), from + kBatch)));
      std::vector<Answers> answers = inspectAll(batch, everything);
      for (size_t i = 0; i < batch.size(); ++i) {
        if (!answers[i].alive) continue;  // gone meanwhile
        // The child list is the one read now, before the node is visited; children that vanish by
        // then are dropped when they are asked in turn.
        found.push_back({{batch[i], answers[i].name, answers[i].role, depth}, std::move(answers[i].children)});
      }
    }
    // Pushed in reverse so that the first child is on top: for children A and B, A is popped first
    // and all below A is visited before B.
    for (auto it = found.rbegin(); it != found.rend(); ++it) stack.push_back(std::move(*it));
  };
  stackUp({root}, 0);
  while (!stack.empty() && static_cast<int>(seen.size()) < limit) {
    Inspected next = std::move(stack.back());
    stack.pop_back();
    // Recorded before `visit` is called, so a node that stops the walk is still the last one
    // returned.
    seen.push_back(next.node);
    if (visit && !visit(next.node)) break;
    stackUp(next.children, next.node.depth + 1);
  }
  return seen;
}

// Returns the first match in walk order and stops there. It asks only the basics to stay quick,
// and a match beyond the first 4000 objects is not found.
std::optional<AtspiNode> AtspiClient::find(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& match) {
  std::optional<AtspiNode> found;
  walkAsking(
      root,
      [&](const AtspiNode& node) {
        if (match(node)) found = node;
        return !found;
      },
      4000, false);
  return found;
}

// Triggers the first action whose own name is in `names`, or action 0 when none matches. True
// means that the request was queued for sending, not that the action ran or succeeded.
bool AtspiClient::act(const AtspiRef& ref, const QStringList& names) {
  const QString action = QStringLiteral("org.a11y.atspi.Action");
  const int count = property(ref, action, QStringLiteral("NActions")).toInt();
  // A failed property read converts to 0, so an object without the Action interface also ends
  // here.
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
