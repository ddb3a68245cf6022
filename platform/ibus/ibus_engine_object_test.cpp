/*
 * Checks how an engine answers a property set according to the connection it arrives on. The test
 * opens two connections to the session bus, creates the engine on one, and passes the same
 * property and value through each, so only the connection differs.
 */
#include "platform/ibus/ibus_engine_object.h"

#include <ibus.h>

#include <gtest/gtest.h>

namespace {

constexpr char kPath[] = "/org/freedesktop/IBus/Engine/90";

GDBusConnection* connectToSessionBus(const gchar* address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // The message is read only if the check fails, so a null error is not dereferenced here.
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
  return connection;
}

gboolean setContentType(IBusEngine* engine, GDBusConnection* connection, GError** error) {
  // Sinking the floating reference makes it ours, so the unref below stays balanced whatever the
  // setter does with the value.
  GVariant* value = g_variant_ref_sink(g_variant_new("(uu)", 1u, 0u));
  const gboolean set = IBUS_SERVICE_GET_CLASS(engine)->service_set_property(
      IBUS_SERVICE(engine), connection, ":1.1", kPath, IBUS_INTERFACE_ENGINE, "ContentType", value, error);
  g_variant_unref(value);
  return set;
}

// A property set that reaches the engine through a connection it is not
// served on (the daemon's, racing the engine's destruction) is refused with a
// reason: GLib aborts the whole process on a refusal without one.
TEST(IBusEngineObjectTest, APropertySetFromAConnectionItIsNotOnIsRefusedWithAReason) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(address, nullptr) << error->message;
  // Each call opens a private connection; g_bus_get_sync would return the same shared one twice.
  GDBusConnection* own = connectToSessionBus(address);
  GDBusConnection* other = connectToSessionBus(address);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  IBusEngine* engine = zanvo_ibus_engine_new("zanvo", kPath, own);

  EXPECT_FALSE(setContentType(engine, other, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_STRNE(error->message, "");
  // Also resets the pointer to null, which GLib requires before the next call can report through
  // it.
  g_clear_error(&error);

  EXPECT_TRUE(setContentType(engine, own, &error));
  EXPECT_EQ(error, nullptr);

  ibus_object_destroy(IBUS_OBJECT(engine));
  g_object_unref(engine);
  g_object_unref(other);
  g_object_unref(own);
  g_free(address);
}

}  // namespace
