// The daemon's global engine, asked and chosen as a client, for a session
// that runs no IBus panel (sway and other wlroots compositors): there the
// panel, which picks an engine at each daemon start, is missing, and a new
// daemon serves every field with no engine at all.
//
// selectEngineWhenNone() waits, up to `wait`, for a daemon to answer (it
// may start after us), then makes `engine` the global engine unless the
// daemon has one already (the user's choice stays). It calls the daemon's
// own D-Bus method: unlike "ibus engine", no setxkbmap, which has no X
// server to talk to under Wayland and would fail. The daemon starts the
// engine's component from its file.
//
// selectEngineOnceGone() does the same once the daemon's bus has no owner
// of `leaving` (the component name of an input method that is ending) and
// its process `process` has ended, waiting for that at most `wait` too: an
// engine whose process ends leaves the daemon without a global engine, and
// nothing else chooses one where no panel runs.
//
// Runs the default GLib main context itself: call it where no other loop
// runs that context (before any QApplication).
//
// Thread-safety: one call at a time, main thread.
#ifndef ZANVO_PLATFORM_IBUS_ENGINE_SELECTION_H_
#define ZANVO_PLATFORM_IBUS_ENGINE_SELECTION_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

struct _IBusBus;

namespace zanvo::ibus {

struct EngineSelection {
  enum class Outcome {
    Selected,  // `engine` is the global engine now
    Kept,      // the daemon had one (`engine` names it): left as it was
    NoDaemon,  // none answered in time
    Refused,   // the daemon did not take it (`detail` says why)
    NotGone,   // `leaving` had an owner, or its process ran, when the wait ended
  };
  Outcome outcome = Outcome::NoDaemon;
  std::string engine;
  std::string detail;
};

EngineSelection selectEngineWhenNone(const std::string& engine, std::chrono::milliseconds wait);
EngineSelection selectEngineOnceGone(const std::string& engine, const std::string& leaving, pid_t process,
                                     std::chrono::milliseconds wait);

// The daemon's global engine; none when it has none or does not answer.
// Asked by hand: libibus's call warns on the console when there is none.
std::optional<std::string> globalEngineName(_IBusBus* bus);

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_ENGINE_SELECTION_H_
