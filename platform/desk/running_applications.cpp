#include "platform/desk/running_applications.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zanvo::desk {
namespace {

// Windows may close while we read them: their errors are expected.
int ignoreError(Display*, XErrorEvent*) { return 0; }

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display), old_(XSetErrorHandler(ignoreError)) {}
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(old_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* display_;
  int (*old_)(Display*, XErrorEvent*);
};

// A property of 32-bit items (windows, atoms, cardinals); none when absent.
std::optional<std::vector<unsigned long>> longs(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) !=
          Success ||
      actualType != type || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands 32-bit items as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  std::vector<unsigned long> out(items, items + count);
  XFree(data);
  return out;
}

QString classOf(Display* d, Window w) {
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(d, w, &hint)) return {};
  QString cls = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return cls;
}

bool onThisMachine(Display* d, Window w) {
  XTextProperty machine{};
  if (!XGetWMClientMachine(d, w, &machine) || !machine.value) return true;
  const std::string theirs(reinterpret_cast<const char*>(machine.value), machine.nitems);
  XFree(machine.value);
  char ours[256] = {};
  gethostname(ours, sizeof ours - 1);
  return theirs == ours;
}

// False only when the process is known to belong to another user.
bool ownedByThisUser(int64_t pid) {
  if (pid <= 0) return true;
  struct stat info {};
  const std::string proc = "/proc/" + std::to_string(pid);
  if (stat(proc.c_str(), &info) != 0) return true;
  return info.st_uid == getuid();
}

struct Atoms {
  explicit Atoms(Display* d)
      : clientList(XInternAtom(d, "_NET_CLIENT_LIST", False)),
        pid(XInternAtom(d, "_NET_WM_PID", False)),
        type(XInternAtom(d, "_NET_WM_WINDOW_TYPE", False)),
        normal(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False)),
        state(XInternAtom(d, "_NET_WM_STATE", False)),
        skipTaskbar(XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False)) {}
  Atom clientList, pid, type, normal, state, skipTaskbar;
};

bool isApplicationWindow(Display* d, Window w, const Atoms& atoms) {
  if (auto types = longs(d, w, atoms.type, XA_ATOM); types && !types->empty()) {
    if (std::find(types->begin(), types->end(), atoms.normal) == types->end()) return false;
  }
  if (auto states = longs(d, w, atoms.state, XA_ATOM)) {
    if (std::find(states->begin(), states->end(), atoms.skipTaskbar) != states->end()) return false;
  }
  return true;
}

// Without a window manager's list: the mapped top-level windows, or the
// client inside a frame of a manager that keeps no list.
std::vector<Window> topLevelWindows(Display* d, Window root) {
  std::vector<Window> out;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return out;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    if (!classOf(d, children[i]).isEmpty()) {
      out.push_back(children[i]);
      continue;
    }
    Window* inner = nullptr;
    unsigned int innerCount = 0;
    if (XQueryTree(d, children[i], &rootReturn, &parent, &inner, &innerCount)) {
      for (unsigned int j = 0; j < innerCount; ++j) {
        if (!classOf(d, inner[j]).isEmpty()) {
          out.push_back(inner[j]);
          break;
        }
      }
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  return out;
}

}  // namespace

std::vector<RunningWindow> X11RunningApplications::windows() {
  std::vector<RunningWindow> out;
  Display* d = XOpenDisplay(display_.isEmpty() ? nullptr : display_.constData());
  if (!d) return out;
  {
    ErrorTrap trap(d);
    const Atoms atoms(d);
    const Window root = DefaultRootWindow(d);
    std::vector<Window> candidates;
    if (auto list = longs(d, root, atoms.clientList, XA_WINDOW)) {
      candidates.assign(list->begin(), list->end());
    } else {
      candidates = topLevelWindows(d, root);
    }
    std::set<QString> seen;
    for (Window w : candidates) {
      const QString cls = classOf(d, w);
      if (cls.isEmpty() || seen.contains(cls) || !isApplicationWindow(d, w, atoms)) continue;
      int64_t pid = 0;
      if (auto pids = longs(d, w, atoms.pid, XA_CARDINAL); pids && !pids->empty()) {
        pid = static_cast<int64_t>(pids->front());
      }
      if (pid > 0 && onThisMachine(d, w) && !ownedByThisUser(pid)) continue;
      seen.insert(cls);
      out.push_back({static_cast<uint64_t>(w), cls, pid});
    }
  }
  XCloseDisplay(d);
  return out;
}

}  // namespace zanvo::desk
