#include "config/shortcut_store.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace zanvo {

namespace {

constexpr int kCommand = 256;
constexpr int kShift = 512;
constexpr int kControl = 4096;

std::optional<int> intMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

const std::vector<ShortcutName>& applicationShortcutNames() {
  static const std::vector<ShortcutName> names = {
      {"customCodeTable", Shortcut{24, kCommand + kShift}},  // "=" key
      {"s2t", Shortcut{3, kControl + kShift + kCommand}},    // "F" key
      {"voiceOverBuffer", Shortcut{11, kCommand + kShift}},  // "B" key
      {"openSettings", std::nullopt},
      {"switchPuncMap", std::nullopt},
      {"switchAssistCodeTable", std::nullopt},
      {"reloadSpScheme", std::nullopt},
      {"reloadCodetable", std::nullopt},
      {"reloadAssist", std::nullopt},
      {"setInputModeQuanpin", std::nullopt},
      {"setInputModeShuangpin", std::nullopt},
      {"setInputModeMabiao", std::nullopt},
      {"setInputModeExpert", std::nullopt},
      {"deleteHighlightedCandidate", std::nullopt},
  };
  return names;
}

ShortcutStore::ShortcutStore(BaseConfigManager& config, HotKeyRegistrar& registrar)
    : config_(config), registrar_(registrar) {}

std::string ShortcutStore::encode(const Shortcut& shortcut) {
  nlohmann::json object = {{"carbonKeyCode", shortcut.carbonKeyCode},
                           {"carbonModifiers", shortcut.carbonModifiers}};
  return object.dump();
}

std::optional<Shortcut> ShortcutStore::decode(const std::string& text) {
  nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  auto keyCode = intMember(object, "carbonKeyCode");
  auto modifiers = intMember(object, "carbonModifiers");
  if (!keyCode || !modifiers) return std::nullopt;
  return Shortcut{*keyCode, *modifiers};
}

void ShortcutStore::meet(const ShortcutName& name) {
  if (!met_.insert(name.name).second) return;
  if (name.defaultShortcut && !hasShortcut(name)) setShortcut(*name.defaultShortcut, name);
}

const std::vector<ShortcutName>& ShortcutStore::allShortcutNames() {
  const auto& names = applicationShortcutNames();
  for (const auto& name : names) meet(name);
  return names;
}

std::optional<Shortcut> ShortcutStore::stored(const std::string& name) const {
  const StringMap storage = config_.keyboardShortcutStorage();
  auto it = storage.find(std::string(kStoragePrefix) + name);
  if (it == storage.end()) return std::nullopt;
  return decode(it->second);
}

void ShortcutStore::store(const std::string& name, std::string text) {
  StringMap storage = config_.keyboardShortcutStorage();
  storage[std::string(kStoragePrefix) + name] = std::move(text);
  config_.setKeyboardShortcutStorage(std::move(storage));
  config_.saveConfig();
}

std::optional<Shortcut> ShortcutStore::shortcut(const ShortcutName& name) {
  meet(name);
  return stored(name.name);
}

bool ShortcutStore::hasShortcut(const ShortcutName& name) {
  meet(name);
  return config_.keyboardShortcutStorage().count(std::string(kStoragePrefix) + name.name) > 0;
}

void ShortcutStore::registerHotKey(const Shortcut& shortcut) {
  if (registered_.count(shortcut)) return;
  registrar_.registerHotKey(
      shortcut, [this, shortcut] { dispatch(keyDown_, shortcut); },
      [this, shortcut] { dispatch(keyUp_, shortcut); });
  registered_.insert(shortcut);
}

void ShortcutStore::unregisterHotKey(const Shortcut& shortcut) {
  registrar_.unregisterHotKey(shortcut);
  registered_.erase(shortcut);
}

void ShortcutStore::setShortcut(const Shortcut& shortcut, const ShortcutName& name) {
  meet(name);
  std::string text = encode(shortcut);
  if (auto old = stored(name.name)) unregisterHotKey(*old);
  registerHotKey(shortcut);
  store(name.name, std::move(text));
  postShortcutChanged(name);
}

void ShortcutStore::removeShortcut(const ShortcutName& name) {
  meet(name);
  auto old = stored(name.name);
  if (!old) return;
  store(name.name, "");
  unregisterHotKey(*old);
  postShortcutChanged(name);
}

void ShortcutStore::setOrRemoveShortcut(const std::optional<Shortcut>& shortcut, const ShortcutName& name) {
  if (shortcut) {
    setShortcut(*shortcut, name);
  } else {
    removeShortcut(name);
  }
}

void ShortcutStore::resetShortcuts(const std::vector<ShortcutName>& names) {
  for (const auto& name : names) setOrRemoveShortcut(name.defaultShortcut, name);
}

void ShortcutStore::registerShortcut(const ShortcutName& name) {
  if (auto s = shortcut(name)) registerHotKey(*s);
}

void ShortcutStore::unregisterShortcut(const ShortcutName& name) {
  if (auto s = shortcut(name)) unregisterHotKey(*s);
}

void ShortcutStore::addHandler(HandlerTable& table, const ShortcutName& name, Action action) {
  auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == name.name; });
  if (it == table.end()) it = table.insert(table.end(), {name.name, {}});
  it->second.push_back(std::move(action));
  registerShortcut(name);
}

void ShortcutStore::addKeyDownHandler(const ShortcutName& name, Action action) {
  addHandler(keyDown_, name, std::move(action));
}

void ShortcutStore::addKeyUpHandler(const ShortcutName& name, Action action) {
  addHandler(keyUp_, name, std::move(action));
}

void ShortcutStore::removeAllHandlers() {
  for (const Shortcut& shortcut : registered_) registrar_.unregisterHotKey(shortcut);
  // Forget them too, so that a later handler registers its key again.
  registered_.clear();
  keyDown_.clear();
  keyUp_.clear();
}

void ShortcutStore::dispatch(const HandlerTable& table, const Shortcut& pressed) {
  if (recording_) return;
  const HandlerTable current = table;  // an action may add handlers
  for (const auto& [name, actions] : current) {
    if (stored(name) != pressed) continue;
    for (const auto& action : actions) action();
  }
}

void ShortcutStore::addChangeObserver(ChangeObserver observer) { observers_.push_back(std::move(observer)); }

void ShortcutStore::postShortcutChanged(const ShortcutName& name) {
  for (const auto& observer : observers_) observer(name);
}

}  // namespace zanvo
