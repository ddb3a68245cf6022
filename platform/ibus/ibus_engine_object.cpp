#include "platform/ibus/ibus_engine_object.h"

#include <string>

#include "platform/ibus/ibus_engine_handler.h"

using zanvo::ibus::IBusEngineHandler;

namespace {

struct ZanvoIBusEngine {
  IBusEngine parent;
  IBusEngineHandler* handler;
};

struct ZanvoIBusEngineClass {
  IBusEngineClass parent;
};

IBusEngineClass* parentClass = nullptr;

IBusEngineHandler* handlerOf(IBusEngine* engine) { return reinterpret_cast<ZanvoIBusEngine*>(engine)->handler; }

gboolean processKeyEvent(IBusEngine* engine, guint keyval, guint keycode, guint state) {
  IBusEngineHandler* handler = handlerOf(engine);
  return handler ? handler->processKey(keyval, keycode, state) : FALSE;
}

// Made with has-focus-id, the engine mostly hears the focus with the
// context's path; the daemon still sends a plain focus-in when it attaches
// a new engine to the focused context.
void focusIn(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->focusIn({}, {});
  parentClass->focus_in(engine);
}

void focusInId(IBusEngine* engine, const gchar* objectPath, const gchar* clientId) {
  if (IBusEngineHandler* handler = handlerOf(engine)) {
    handler->focusIn(objectPath ? objectPath : "", clientId ? clientId : "");
  }
  if (parentClass->focus_in_id) parentClass->focus_in_id(engine, objectPath, clientId);
}

void focusOut(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->focusOut({});
  parentClass->focus_out(engine);
}

void focusOutId(IBusEngine* engine, const gchar* objectPath) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->focusOut(objectPath ? objectPath : "");
  if (parentClass->focus_out_id) parentClass->focus_out_id(engine, objectPath);
}

void reset(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->reset();
  parentClass->reset(engine);
}

void enable(IBusEngine* engine) {
  parentClass->enable(engine);
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->enable();
}

void disable(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->disable();
  parentClass->disable(engine);
}

void setCursorLocation(IBusEngine* engine, gint x, gint y, gint w, gint h) {
  parentClass->set_cursor_location(engine, x, y, w, h);
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->setCursorLocation(x, y, w, h);
}

void setCapabilities(IBusEngine* engine, guint caps) {
  parentClass->set_capabilities(engine, caps);
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->setCapabilities(caps);
}

void setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
  parentClass->set_surrounding_text(engine, text, cursor, anchor);
  const gchar* utf8 = text ? ibus_text_get_text(text) : nullptr;
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->setSurroundingText(utf8 ? utf8 : "", cursor, anchor);
}

void setContentType(IBusEngine* engine, guint purpose, guint hints) {
  if (parentClass->set_content_type) parentClass->set_content_type(engine, purpose, hints);
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->setContentType(purpose, hints);
}

void propertyActivate(IBusEngine* engine, const gchar* name, guint state) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->propertyActivate(name ? name : "", state);
}

void pageUp(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->pageUp();
}

void pageDown(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->pageDown();
}

void cursorUp(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->cursorUp();
}

void cursorDown(IBusEngine* engine) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->cursorDown();
}

void candidateClicked(IBusEngine* engine, guint index, guint /*button*/, guint /*state*/) {
  if (IBusEngineHandler* handler = handlerOf(engine)) handler->candidateClicked(index);
}

// The daemon destroys the engine when the contexts switch to another one.
void destroy(IBusObject* object) {
  IBusEngine* engine = IBUS_ENGINE(object);
  if (IBusEngineHandler* handler = handlerOf(engine)) {
    reinterpret_cast<ZanvoIBusEngine*>(engine)->handler = nullptr;
    handler->engineDestroyed();  // the server deletes the handler
  }
  IBUS_OBJECT_CLASS(parentClass)->destroy(object);
}

// libibus 1.5.27 refuses a property set that reaches an engine through a
// connection it is no longer on (the daemon's ContentType crossing the
// engine's destruction) without an error, and GLib aborts the process on a
// refusal without one. Refused here with a reason; newer libibus does the same.
gboolean serviceSetProperty(IBusService* service, GDBusConnection* connection, const gchar* sender,
                            const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName,
                            GVariant* value, GError** error) {
  if (g_strcmp0(interfaceName, IBUS_INTERFACE_ENGINE) == 0 && ibus_service_get_connection(service) != connection) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "the engine is not served on this connection");
    return FALSE;
  }
  return IBUS_SERVICE_CLASS(parentClass)
      ->service_set_property(service, connection, sender, objectPath, interfaceName, propertyName, value, error);
}

void classInit(gpointer klass, gpointer /*data*/) {
  parentClass = static_cast<IBusEngineClass*>(g_type_class_peek_parent(klass));
  IBusEngineClass* engineClass = static_cast<IBusEngineClass*>(klass);
  IBUS_OBJECT_CLASS(klass)->destroy = destroy;
  IBUS_SERVICE_CLASS(klass)->service_set_property = serviceSetProperty;
  engineClass->process_key_event = processKeyEvent;
  engineClass->focus_in = focusIn;
  engineClass->focus_in_id = focusInId;
  engineClass->focus_out = focusOut;
  engineClass->focus_out_id = focusOutId;
  engineClass->reset = reset;
  engineClass->enable = enable;
  engineClass->disable = disable;
  engineClass->set_cursor_location = setCursorLocation;
  engineClass->set_capabilities = setCapabilities;
  engineClass->set_surrounding_text = setSurroundingText;
  engineClass->set_content_type = setContentType;
  engineClass->property_activate = propertyActivate;
  engineClass->page_up = pageUp;
  engineClass->page_down = pageDown;
  engineClass->cursor_up = cursorUp;
  engineClass->cursor_down = cursorDown;
  engineClass->candidate_clicked = candidateClicked;
}

void instanceInit(GTypeInstance* instance, gpointer /*klass*/) {
  reinterpret_cast<ZanvoIBusEngine*>(instance)->handler = nullptr;
}

}  // namespace

extern "C" {

GType zanvo_ibus_engine_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    GTypeInfo info{};
    info.class_size = sizeof(ZanvoIBusEngineClass);
    info.class_init = classInit;
    info.instance_size = sizeof(ZanvoIBusEngine);
    info.instance_init = instanceInit;
    const GType registered =
        g_type_register_static(IBUS_TYPE_ENGINE, "ZanvoIBusEngine", &info, static_cast<GTypeFlags>(0));
    g_once_init_leave(&type, registered);
  }
  return static_cast<GType>(type);
}

IBusEngine* zanvo_ibus_engine_new(const gchar* engineName, const gchar* objectPath, GDBusConnection* connection) {
  return IBUS_ENGINE(g_object_new(zanvo_ibus_engine_get_type(), "engine-name", engineName, "object-path", objectPath,
                                  "connection", connection, "has-focus-id", TRUE, nullptr));
}

void zanvo_ibus_engine_set_handler(IBusEngine* engine, IBusEngineHandler* handler) {
  reinterpret_cast<ZanvoIBusEngine*>(engine)->handler = handler;
}

IBusEngineHandler* zanvo_ibus_engine_get_handler(IBusEngine* engine) { return handlerOf(engine); }

}  // extern "C"
