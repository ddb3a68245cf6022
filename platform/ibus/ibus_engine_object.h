// ZanvoIBusEngine: the GObject subclass of IBusEngine that our factory makes
// when the daemon asks for an engine. Each of its IBus handlers goes to the
// IBusEngineHandler set on it (ibus_engine_handler.h), and to IBusEngine's
// own, which keeps libibus's copy of the state. Made with "has-focus-id" on,
// so that focus-in names the input context and its program.
//
// Internal to the bridge: it includes <ibus.h>.
//
// Thread-safety: main thread only (the GLib main context).
#ifndef ZANVO_PLATFORM_IBUS_IBUS_ENGINE_OBJECT_H_
#define ZANVO_PLATFORM_IBUS_IBUS_ENGINE_OBJECT_H_

#include <ibus.h>

namespace zanvo::ibus {
class IBusEngineHandler;
}

extern "C" {

GType zanvo_ibus_engine_get_type(void);

// A new engine object on `connection` at `objectPath`.
IBusEngine* zanvo_ibus_engine_new(const gchar* engineName, const gchar* objectPath, GDBusConnection* connection);

// Sets the handler the calls go to (null: none); it must stay alive while
// set. When the engine is destroyed, the handler is unset and told
// (IBusEngineHandler::engineDestroyed).
void zanvo_ibus_engine_set_handler(IBusEngine* engine, zanvo::ibus::IBusEngineHandler* handler);
zanvo::ibus::IBusEngineHandler* zanvo_ibus_engine_get_handler(IBusEngine* engine);

}  // extern "C"

#endif  // ZANVO_PLATFORM_IBUS_IBUS_ENGINE_OBJECT_H_
