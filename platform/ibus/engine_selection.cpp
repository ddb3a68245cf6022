#include "platform/ibus/engine_selection.h"

#include <glib-unix.h>
#include <ibus.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zanvo::ibus {
namespace {

constexpr int kBusCallTimeoutMs = 10000;
// Starting the engine's component is part of the daemon's answer.
constexpr int kSelectTimeoutMs = 30000;

// Runs the default main context until `bus` is connected or `wait` passes.
bool waitForDaemon(IBusBus* bus, std::chrono::milliseconds wait) {
  if (ibus_bus_is_connected(bus)) return true;
  // libibus watches the daemon's address file and connects when a daemon
  // writes it.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const gulong connected =
      g_signal_connect_swapped(bus, "connected", G_CALLBACK(+[](GMainLoop* l) { g_main_loop_quit(l); }), loop);
  GSource* timeout = g_timeout_source_new(static_cast<guint>(wait.count()));
  g_source_set_callback(
      timeout,
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop, nullptr);
  g_source_attach(timeout, nullptr);
  if (!ibus_bus_is_connected(bus)) g_main_loop_run(loop);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_signal_handler_disconnect(bus, connected);
  g_main_loop_unref(loop);
  return ibus_bus_is_connected(bus);
}

// Runs the default main context until `name` has no owner on the daemon's
// bus and the process `pid` has ended, or `wait` passes; true once both.
// The daemon starts a component's program only when the last one has
// ended: a selection made while it still ends would wait for it in vain.
bool waitUntilGone(IBusBus* bus, const std::string& name, pid_t pid, std::chrono::milliseconds wait) {
  struct Watch {
    GMainLoop* loop;
    bool unowned = false;
    bool ended = false;
    void check() {
      if (unowned && ended) g_main_loop_quit(loop);
    }
  } watch{g_main_loop_new(nullptr, FALSE)};
  GDBusConnection* connection = ibus_bus_get_connection(bus);
  // Listening before asking: a release between the two is heard.
  const guint subscription = g_dbus_connection_signal_subscribe(
      connection, nullptr, "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", name.c_str(),
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer data) {
        const gchar* owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &owner);
        auto* w = static_cast<Watch*>(data);
        if (owner && *owner == '\0') {
          w->unowned = true;
          w->check();
        }
      },
      &watch, nullptr);
  // The daemon sends its bus's signals to the clients that asked for them.
  const std::string rule =
      "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" + name + "'";
  ibus_bus_add_match(bus, rule.c_str());
  if (!ibus_bus_name_has_owner(bus, name.c_str())) watch.unowned = true;
  // A process descriptor becomes readable when its process ends.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  guint processSource = 0;
  if (process < 0) {
    watch.ended = true;
  } else {
    processSource = g_unix_fd_add(
        process, G_IO_IN,
        +[](gint, GIOCondition, gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          w->ended = true;
          w->check();
          return G_SOURCE_REMOVE;
        },
        &watch);
  }
  if (!watch.unowned || !watch.ended) {
    GSource* timeout = g_timeout_source_new(static_cast<guint>(wait.count()));
    g_source_set_callback(
        timeout,
        +[](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        watch.loop, nullptr);
    g_source_attach(timeout, nullptr);
    g_main_loop_run(watch.loop);
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
  if (processSource && !watch.ended) g_source_remove(processSource);
  if (process >= 0) ::close(process);
  ibus_bus_remove_match(bus, rule.c_str());
  g_dbus_connection_signal_unsubscribe(connection, subscription);
  g_main_loop_unref(watch.loop);
  return watch.unowned && watch.ended;
}

// Makes `engine` the global engine of the connected `bus` unless it has one.
EngineSelection selectOnBus(IBusBus* bus, const std::string& engine) {
  EngineSelection result;
  if (std::optional<std::string> current = globalEngineName(bus)) {
    result.outcome = EngineSelection::Outcome::Kept;
    result.engine = *current;
    return result;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(ibus_bus_get_connection(bus), IBUS_SERVICE_IBUS, IBUS_PATH_IBUS,
                                                IBUS_INTERFACE_IBUS, "SetGlobalEngine",
                                                g_variant_new("(s)", engine.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kSelectTimeoutMs, nullptr, &error);
  result.engine = engine;
  if (reply) {
    g_variant_unref(reply);
    result.outcome = EngineSelection::Outcome::Selected;
  } else {
    result.outcome = EngineSelection::Outcome::Refused;
    if (error) g_dbus_error_strip_remote_error(error);
    result.detail = error ? error->message : "no answer";
  }
  if (error) g_error_free(error);
  return result;
}

// A connection to the daemon, waiting for it up to `wait`; null when none
// answered.
IBusBus* connectedBus(std::chrono::milliseconds wait) {
  ibus_init();
  IBusBus* bus = ibus_bus_new();
  if (bus && !waitForDaemon(bus, wait)) {
    g_object_unref(bus);
    return nullptr;
  }
  return bus;
}

}  // namespace

std::optional<std::string> globalEngineName(IBusBus* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      ibus_bus_get_connection(bus), IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", IBUS_INTERFACE_IBUS, "GlobalEngine"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  GVariant* inner = g_variant_get_variant(boxed);
  std::optional<std::string> name;
  if (IBusSerializable* object = ibus_serializable_deserialize(inner)) {
    if (IBUS_IS_ENGINE_DESC(object)) name = ibus_engine_desc_get_name(IBUS_ENGINE_DESC(object));
    g_object_unref(object);
  }
  g_variant_unref(inner);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return name;
}

EngineSelection selectEngineWhenNone(const std::string& engine, std::chrono::milliseconds wait) {
  IBusBus* bus = connectedBus(wait);
  if (!bus) return {};
  EngineSelection result = selectOnBus(bus, engine);
  g_object_unref(bus);
  return result;
}

EngineSelection selectEngineOnceGone(const std::string& engine, const std::string& leaving, pid_t process,
                                     std::chrono::milliseconds wait) {
  IBusBus* bus = connectedBus(wait);
  if (!bus) return {};
  EngineSelection result;
  if (waitUntilGone(bus, leaving, process, wait)) {
    result = selectOnBus(bus, engine);
  } else {
    result.outcome = EngineSelection::Outcome::NotGone;
    result.engine = engine;
  }
  g_object_unref(bus);
  return result;
}

}  // namespace zanvo::ibus
