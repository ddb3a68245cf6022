/*
 * Expands the two key lists into compile-time tables and answers lookups from them. A key's number
 * indexes the name table directly, while the way back from text goes through a hash map built on
 * the first lookup. The enum and the tables expand the same lists in the same order, so none may
 * be reordered alone.
 */
#include "config/config_keys.h"

#include <array>
#include <string>
#include <unordered_map>

namespace zanvo {

namespace {

constexpr std::array<std::string_view, kConfigKeyCount> kNames = {
#define ZANVO_KEY_NAME(key, ...) #key,
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_KEY_NAME)
    ZANVO_UNPERSISTED_CONFIG_KEYS(ZANVO_KEY_NAME)
#undef ZANVO_KEY_NAME
};

constexpr std::array<ConfigKeyBinding, kPersistedConfigKeyCount> kPersisted = {{
#define ZANVO_KEY_BINDING(key, property, setter, type, def) \
  {ConfigKeys::key, #property, ConfigType::type},
    ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_KEY_BINDING)
#undef ZANVO_KEY_BINDING
}};

const std::unordered_map<std::string_view, ConfigKeys>& keysByName() {
  // Built once, even under concurrent first calls, and never freed, so lookups still work while
  // other statics are being destroyed. The views point at string literals and cannot dangle.
  static const auto* map = [] {
    auto* m = new std::unordered_map<std::string_view, ConfigKeys>();
    for (size_t i = 0; i < kNames.size(); ++i) m->emplace(kNames[i], static_cast<ConfigKeys>(i));
    return m;
  }();
  return *map;
}

}  // namespace

// at() throws std::out_of_range for a number cast from outside the lists, such as 198.
std::string_view rawValue(ConfigKeys key) { return kNames.at(static_cast<size_t>(key)); }

std::optional<ConfigKeys> configKeysFromRawValue(std::string_view name) {
  const auto& map = keysByName();
  auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::span<const ConfigKeyBinding> persistedConfigKeys() { return kPersisted; }

bool isPersisted(ConfigKeys key) { return static_cast<size_t>(key) < kPersistedConfigKeyCount; }

}  // namespace zanvo
