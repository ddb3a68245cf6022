// focusedProgramName: which program has the keyboard focus, by the class of
// its window (WM_CLASS's class, "Gedit", "firefox-esr", "jetbrains-idea"),
// the name silent-program lists and the controllers use when a client names
// no program of its own.
//
// The window is the one the window manager calls active (_NET_ACTIVE_WINDOW
// on the root window) when it says so; otherwise the input focus, climbed to
// its top-level window. A top-level window without WM_CLASS (a window
// manager's frame) lends the class of the first window inside it that has
// one.
//
// Thread-safety: each call opens and closes its own connection; callable
// from any thread.
#ifndef ZANVO_PLATFORM_X11_FOCUSED_PROGRAM_H_
#define ZANVO_PLATFORM_X11_FOCUSED_PROGRAM_H_

#include <string>

namespace zanvo::x11 {

// Empty when there is no X display, no focused window, or its class is
// unknown. `displayName` empty: $DISPLAY.
std::string focusedProgramName(const std::string& displayName = {});

}  // namespace zanvo::x11

#endif  // ZANVO_PLATFORM_X11_FOCUSED_PROGRAM_H_
