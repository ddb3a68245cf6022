#include "platform/x11/focused_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <deque>
#include <optional>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace zanvo::x11 {
namespace {

// Bounds against a hostile or broken window tree.
constexpr int kMaxClimb = 64;
constexpr int kMaxSearched = 256;

std::optional<Window> activeWindow(Display* display, Window root) {
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (active == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<Window> window;
  if (XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data) {
    const Window w = *reinterpret_cast<const unsigned long*>(data);
    if (w != None) window = w;
  }
  if (data) XFree(data);
  return window;
}

// The window's parent, or none at the root or on an error.
std::optional<Window> parentOf(Display* display, Window window, Window root) {
  Window rootReturn = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  if (parent == None || parent == root) return std::nullopt;
  return parent;
}

std::vector<Window> childrenOf(Display* display, Window window) {
  Window rootReturn = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) && children) {
    list.assign(children, children + count);
  }
  if (children) XFree(children);
  return list;
}

std::string classOf(Display* display, Window window) {
  XClassHint hint{nullptr, nullptr};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_class) name = hint.res_class;
  }
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

// The class of `top` or, failing that, of the first window inside it (breadth
// first) that has one.
std::string classWithin(Display* display, Window top) {
  std::deque<Window> queue{top};
  for (int searched = 0; !queue.empty() && searched < kMaxSearched; ++searched) {
    const Window w = queue.front();
    queue.pop_front();
    std::string name = classOf(display, w);
    if (!name.empty()) return name;
    for (Window child : childrenOf(display, w)) queue.push_back(child);
  }
  return {};
}

}  // namespace

std::string focusedProgramName(const std::string& displayName) {
  X11Connection connection(displayName);
  if (!connection.isOpen()) return {};
  Display* display = connection.display();
  const Window root = DefaultRootWindow(display);

  std::optional<Window> window = activeWindow(display, root);
  if (!window) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root) return {};
    window = focus;
    for (int climbed = 0; climbed < kMaxClimb && !connection.isBroken(); ++climbed) {
      const std::optional<Window> parent = parentOf(display, *window, root);
      if (!parent) break;
      window = parent;
    }
  }
  if (connection.isBroken()) return {};
  std::string name = classWithin(display, *window);
  // A window that vanished on the way names nothing reliable.
  if (connection.takeErrors() > 0 || connection.isBroken()) return {};
  return name;
}

}  // namespace zanvo::x11
