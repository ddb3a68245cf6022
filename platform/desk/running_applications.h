// RunningApplications: the programs that have windows on the desktop now,
// one per WM_CLASS class (the name the input method compares with its list of
// silent applications), in the window manager's order.
//
// X11RunningApplications asks the X server on a connection of its own for
// each call: the windows of _NET_CLIENT_LIST when a window manager keeps it,
// else the mapped top-level windows. It lists ordinary application windows
// (no _NET_WM_WINDOW_TYPE, or NORMAL; not skipping the task bar) with a
// WM_CLASS class, and leaves out windows of another user's processes
// (_NET_WM_PID on this machine, owned by someone else). Without an X server
// the list is empty. X errors of windows that close meanwhile are ignored.
// FixedRunningApplications answers a list the test gives.
//
// Thread-safety: main thread only (X11RunningApplications sets the process's
// Xlib error handler for the length of a call).
#ifndef ZANVO_PLATFORM_DESK_RUNNING_APPLICATIONS_H_
#define ZANVO_PLATFORM_DESK_RUNNING_APPLICATIONS_H_

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace zanvo::desk {

struct RunningWindow {
  uint64_t window = 0;  // the X window (its client window, not a frame)
  QString windowClass;  // WM_CLASS class
  int64_t pid = 0;      // _NET_WM_PID; 0 when the window does not say
  bool operator==(const RunningWindow&) const = default;
};

class RunningApplications {
 public:
  virtual ~RunningApplications() = default;
  virtual std::vector<RunningWindow> windows() = 0;
};

class X11RunningApplications final : public RunningApplications {
 public:
  // `display`: the X display to ask; empty for $DISPLAY.
  explicit X11RunningApplications(QByteArray display = {}) : display_(std::move(display)) {}
  std::vector<RunningWindow> windows() override;

 private:
  QByteArray display_;
};

class FixedRunningApplications final : public RunningApplications {
 public:
  std::vector<RunningWindow> windows() override { return list; }
  std::vector<RunningWindow> list;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_RUNNING_APPLICATIONS_H_
