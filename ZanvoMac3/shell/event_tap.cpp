#include "ZanvoMac3/shell/event_tap.h"

#include <cstdlib>
#include <string_view>

namespace zanvo::shell {

bool keyboardWatchAllowed(const std::function<const char*(const char*)>& env) {
  auto set = [&](const char* name) {
    const char* value = env(name);
    return value != nullptr && *value != '\0';
  };
  const char* session = env("XDG_SESSION_TYPE");
  if (set("WAYLAND_DISPLAY") || (session && std::string_view(session) == "wayland")) return false;
  return set("DISPLAY");
}

bool keyboardWatchAllowed() {
  return keyboardWatchAllowed([](const char* name) { return std::getenv(name); });
}

bool keyboardWatchGrantable() { return keyboardWatchAllowed(); }

}  // namespace zanvo::shell
