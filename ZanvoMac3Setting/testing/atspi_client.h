// A screen reader's side of AT-SPI for tests, over QtDBus: it finds the
// accessibility bus of the session, registers for every event (so that the
// program's bridge sends them, as it does for Orca), lists the programs the
// registry knows and walks a program's accessible tree, asking each object
// what a screen reader asks (name, role, states, interfaces, attributes,
// extents, text, actions, relations, and the child just past those it
// listed, as a screen reader asks by an index it counted a moment before).
// An object gone meanwhile answers with
// an error, which the walk passes over: only a program that stops answering
// fails. The questions about an object's children go out together and their
// answers are awaited together: the program answers as many calls, without
// a round trip over the bus for each.
//
// Thread-safety: one client per thread; each has its own bus connection.
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_ATSPI_CLIENT_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_ATSPI_CLIENT_H_

#include <functional>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zanvo::setting::testing {

// An accessible object: the bus name of its program and its path there.
struct AtspiRef {
  QString bus;
  QString path;
  bool operator==(const AtspiRef&) const = default;
};

// What the walk learnt of one object.
struct AtspiNode {
  AtspiRef ref;
  QString name;
  QString role;  // AT-SPI's role name ("push button", "dialog", ...)
  int depth = 0;
};

class AtspiClient {
 public:
  // Connects to the accessibility bus at `address` under `connectionName`.
  AtspiClient(const QString& address, const QString& connectionName);
  ~AtspiClient();
  AtspiClient(const AtspiClient&) = delete;
  AtspiClient& operator=(const AtspiClient&) = delete;

  bool connected() const { return bus_.isConnected(); }
  QDBusConnection& bus() { return bus_; }

  // The session bus's accessibility bus address; empty when nobody owns
  // org.a11y.Bus.
  static QString busAddress();

  // Registers this client for every kind of event, as a screen reader does.
  bool registerForEvents();

  // The programs the registry lists, with their names.
  std::vector<AtspiNode> applications();

  // Walks the tree under `root` depth first, asking every object everything
  // inspect() asks (the children of one object together, before the first
  // of them is visited); `visit` may stop it by returning false. At most
  // `limit` objects. Returns the objects seen.
  std::vector<AtspiNode> walk(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& visit = {},
                              int limit = 4000);
  // Asks `ref` everything a screen reader asks of an object that sent an
  // event; false when it no longer answers.
  bool inspect(const AtspiRef& ref);

  // The first object under `root` that `match` takes, walked depth first
  // asking each object only what finding it needs (its name, role and
  // children).
  std::optional<AtspiNode> find(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& match);

  // Asks for the action whose name is among `names` ("Press", "Toggle",
  // ...), else the first, without waiting for it to be done; false when the
  // object has no action.
  bool act(const AtspiRef& ref, const QStringList& names = {QStringLiteral("Press"), QStringLiteral("Toggle")});

  // The object's rectangle on the screen; empty when it has none.
  QRect extents(const AtspiRef& ref);

  std::vector<AtspiRef> children(const AtspiRef& ref);
  // The child the object names for `index` (GetChildAtIndex): the null
  // object when it has none there; nothing when the object did not answer.
  std::optional<AtspiRef> childAtIndex(const AtspiRef& ref, int index);
  static bool isNull(const AtspiRef& ref);
  QString name(const AtspiRef& ref);
  QString role(const AtspiRef& ref);

  // Calls that the program did not answer at all (no reply within the
  // call's limit, or the connection lost), as against errors it answered.
  int unanswered() const { return unanswered_; }

 private:
  // What the walk keeps of an object's answers.
  struct Answers {
    bool alive = false;  // not gone meanwhile
    QString name;
    QString role;
    std::vector<AtspiRef> children;
  };
  // Asks each of `refs` at once what a walk keeps; when `everything`, also
  // the rest a screen reader asks, then what its interfaces add.
  std::vector<Answers> inspectAll(const std::vector<AtspiRef>& refs, bool everything);
  std::vector<AtspiNode> walkAsking(const AtspiRef& root, const std::function<bool(const AtspiNode&)>& visit,
                                    int limit, bool everything);
  QDBusPendingCall send(const AtspiRef& ref, const QString& interface, const QString& method,
                        const QVariantList& arguments = {});
  QDBusPendingCall sendGet(const AtspiRef& ref, const QString& interface, const QString& name);
  // The reply, once it came; a call never answered is counted.
  QDBusMessage await(QDBusPendingCall& pending);

  QDBusMessage call(const AtspiRef& ref, const QString& interface, const QString& method,
                    const QVariantList& arguments = {});
  QVariant property(const AtspiRef& ref, const QString& interface, const QString& name);

  QString connectionName_;
  QDBusConnection bus_;
  int unanswered_ = 0;
};

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_ATSPI_CLIENT_H_
