#include "platform/ibus/engine_selection.h"

#include <ibus.h>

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
  ibus_init();
  EngineSelection result;
  IBusBus* bus = ibus_bus_new();
  if (!bus || !waitForDaemon(bus, wait)) {
    if (bus) g_object_unref(bus);
    result.outcome = EngineSelection::Outcome::NoDaemon;
    return result;
  }
  if (std::optional<std::string> current = globalEngineName(bus)) {
    result.outcome = EngineSelection::Outcome::Kept;
    result.engine = *current;
    g_object_unref(bus);
    return result;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(ibus_bus_get_connection(bus), IBUS_SERVICE_IBUS, IBUS_PATH_IBUS,
                                                IBUS_INTERFACE_IBUS, "SetGlobalEngine",
                                                g_variant_new("(s)", engine.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kSelectTimeoutMs, nullptr, &error);
  if (reply) {
    g_variant_unref(reply);
    result.outcome = EngineSelection::Outcome::Selected;
    result.engine = engine;
  } else {
    result.outcome = EngineSelection::Outcome::Refused;
    result.engine = engine;
    if (error) g_dbus_error_strip_remote_error(error);
    result.detail = error ? error->message : "no answer";
  }
  if (error) g_error_free(error);
  g_object_unref(bus);
  return result;
}

}  // namespace zanvo::ibus
