/*
 * Turns a saved-configuration message into one queued reload and, if that found a change, an
 * announcement to the bound properties.
 */
#include "ZanvoMac3Setting/shell/config_saved_watch.h"

#include <cstdio>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "config/settings_command.h"

namespace zanvo::setting {

struct ConfigSavedWatch::State {
  State(MainQueue& q, ConfigManager& c) : queue(q), config(c) {}

  // Held by reference, so the queue and the configuration must outlive the watch.
  MainQueue& queue;
  ConfigManager& config;
  bool pending = false;
  int reloads = 0;
};

ConfigSavedWatch::ConfigSavedWatch(CommandBus& bus, MainQueue& queue, ConfigManager& config)
    : state_(std::make_shared<State>(queue, config)) {
  // Both closures hold the state weakly: once the watch is gone, a late message or a queued reload
  // does nothing.
  std::weak_ptr<State> weak = state_;
  bus.subscribe(std::string(kSettingsReplyChannel), [weak](const BusMessage& message) {
    auto state = weak.lock();
    if (!state || message.object != kConfigSavedReply || state->pending) return;
    state->pending = true;
    state->queue.post([weak] {
      auto state = weak.lock();
      if (!state) return;
      // Cleared before reading, so a message arriving during the reload queues another one.
      state->pending = false;
      if (!state->config.followFiles()) return;
      ++state->reloads;
      std::fprintf(stderr, "the input method changed the settings; the panes show them\n");
      BindableBase::announceEvery();
    });
  });
}

ConfigSavedWatch::~ConfigSavedWatch() = default;

int ConfigSavedWatch::reloads() const { return state_->reloads; }

}  // namespace zanvo::setting
