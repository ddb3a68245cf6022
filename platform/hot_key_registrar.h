// HotKeyRegistrar: registers key combinations as global hot keys. The X11
// implementation belongs to the input method; FakeHotKeyRegistrar stands in
// for tests and for programs that register nothing.
#ifndef ZANVO_PLATFORM_HOT_KEY_REGISTRAR_H_
#define ZANVO_PLATFORM_HOT_KEY_REGISTRAR_H_

#include <compare>
#include <functional>
#include <map>
#include <vector>

namespace zanvo {

// A key combination as the configuration stores it: a virtual key code (the
// numbering of the settings files, 0 = A, 49 = Space) and a modifier mask
// (command 256, shift 512, option 2048, control 4096, added).
struct Shortcut {
  int carbonKeyCode = 0;
  int carbonModifiers = 0;

  auto operator<=>(const Shortcut&) const = default;
};

class HotKeyRegistrar {
 public:
  using Callback = std::function<void()>;

  virtual ~HotKeyRegistrar() = default;

  // Calls keyDown and keyUp when the combination is pressed and released,
  // whichever application has the focus. False when the system refused.
  virtual bool registerHotKey(const Shortcut& shortcut, Callback keyDown, Callback keyUp) = 0;
  virtual void unregisterHotKey(const Shortcut& shortcut) = 0;
};

// Keeps what is registered and lets a test press and release it.
class FakeHotKeyRegistrar : public HotKeyRegistrar {
 public:
  bool registerHotKey(const Shortcut& shortcut, Callback keyDown, Callback keyUp) override {
    calls.push_back({true, shortcut});
    registered[shortcut] = {std::move(keyDown), std::move(keyUp)};
    return true;
  }
  void unregisterHotKey(const Shortcut& shortcut) override {
    calls.push_back({false, shortcut});
    registered.erase(shortcut);
  }

  // Returns false when nothing is registered for the combination.
  bool press(const Shortcut& shortcut) {
    auto it = registered.find(shortcut);
    if (it == registered.end()) return false;
    if (it->second.first) it->second.first();
    if (it->second.second) it->second.second();
    return true;
  }

  struct Call {
    bool isRegister;
    Shortcut shortcut;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  std::map<Shortcut, std::pair<Callback, Callback>> registered;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_HOT_KEY_REGISTRAR_H_
