// ShortcutStore: the user's keyboard shortcuts for the input method's actions.
// They live inside the configuration, in keyboardShortcutStorage, so that they
// travel with "config.plist" between the programs and into backups:
//   keyboardShortcutStorage[kStoragePrefix + name] =
//       {"carbonKeyCode":3,"carbonModifiers":4864}   (compact JSON)
// The empty text means the user removed the shortcut: the name then has none,
// and its default is not installed again.
//
// A name with a default gets it stored the first time this store meets the
// name (allShortcutNames() meets all of them), unless an entry exists.
// Every change saves the configuration and tells the change observers. Stored
// shortcuts are registered as global hot keys through the HotKeyRegistrar;
// a pressed hot key runs the handlers of every name whose stored shortcut it
// is, unless a shortcut is being recorded.
//
// Thread-safety: none; use from the main thread, like the settings object.
#ifndef ZANVO_CONFIG_SHORTCUT_STORE_H_
#define ZANVO_CONFIG_SHORTCUT_STORE_H_

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/base_config_manager.h"
#include "platform/hot_key_registrar.h"

namespace zanvo {

struct ShortcutName {
  std::string name;
  std::optional<Shortcut> defaultShortcut;
};

// The 14 actions that can carry a shortcut, in menu order. Only
// "customCodeTable", "s2t" and "voiceOverBuffer" have defaults.
const std::vector<ShortcutName>& applicationShortcutNames();

class ShortcutStore {
 public:
  using Action = std::function<void()>;
  using ChangeObserver = std::function<void(const ShortcutName&)>;

  static constexpr std::string_view kStoragePrefix = "KeyboardShortcuts_";

  // Both must outlive the store.
  ShortcutStore(BaseConfigManager& config, HotKeyRegistrar& registrar);

  // applicationShortcutNames(), with every default installed on first use.
  const std::vector<ShortcutName>& allShortcutNames();

  // None when the entry is absent, empty or not a valid shortcut.
  std::optional<Shortcut> shortcut(const ShortcutName& name);
  // True when an entry exists, also an empty one.
  bool hasShortcut(const ShortcutName& name);
  void setShortcut(const Shortcut& shortcut, const ShortcutName& name);
  // Only acts on a valid stored shortcut: stores "", saves, unregisters it and
  // tells the observers. Otherwise nothing happens.
  void removeShortcut(const ShortcutName& name);
  void setOrRemoveShortcut(const std::optional<Shortcut>& shortcut, const ShortcutName& name);
  // Each name back to its default, or removed when it has none.
  void resetShortcuts(const std::vector<ShortcutName>& names);

  void registerShortcut(const ShortcutName& name);
  void unregisterShortcut(const ShortcutName& name);
  // Appends the action; registers the name's stored shortcut if needed.
  void addKeyDownHandler(const ShortcutName& name, Action action);
  void addKeyUpHandler(const ShortcutName& name, Action action);
  // Unregisters every hot key and forgets every handler.
  void removeAllHandlers();

  // Set by the recorder field while it records a new shortcut.
  void setRecording(bool recording) { recording_ = recording; }
  bool isRecording() const { return recording_; }

  void addChangeObserver(ChangeObserver observer);
  void postShortcutChanged(const ShortcutName& name);

  static std::string encode(const Shortcut& shortcut);
  static std::optional<Shortcut> decode(const std::string& text);

 private:
  using HandlerTable = std::vector<std::pair<std::string, std::vector<Action>>>;

  void meet(const ShortcutName& name);
  std::optional<Shortcut> stored(const std::string& name) const;
  void store(const std::string& name, std::string text);
  void registerHotKey(const Shortcut& shortcut);
  void unregisterHotKey(const Shortcut& shortcut);
  void addHandler(HandlerTable& table, const ShortcutName& name, Action action);
  void dispatch(const HandlerTable& table, const Shortcut& pressed);

  BaseConfigManager& config_;
  HotKeyRegistrar& registrar_;
  std::set<std::string> met_;
  std::set<Shortcut> registered_;
  HandlerTable keyDown_;
  HandlerTable keyUp_;
  bool recording_ = false;
  std::vector<ChangeObserver> observers_;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_SHORTCUT_STORE_H_
