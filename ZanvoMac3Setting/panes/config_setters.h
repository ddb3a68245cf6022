// The setters the panes store their bound properties with: each assigns one
// setting of the shared configuration and saves it, and the save tells the
// input method to reload ("configNeedsReload").
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_CONFIG_SETTERS_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_CONFIG_SETTERS_H_

#include <cstdint>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "config/base_config_manager.h"
#include "config/config_keys.h"

namespace zanvo::setting {

// A Boolean setting := value, then save.
void setConfigBool(BaseConfigManager& config, bool value, ConfigKeys key);
// A 32-bit integer setting := value, then save. A value outside the signed
// 32-bit range (no control makes one) is refused: nothing stored, no save.
void setConfigInt(BaseConfigManager& config, int64_t value, ConfigKeys key);
// setConfigBool, then, when the value is true, the partner property set to
// false: of two exclusive options at most one is on.
void setConfigBoolExclusive(BaseConfigManager& config, bool value, ConfigKeys key, Bindable<bool>& partner);

bool configBool(const BaseConfigManager& config, ConfigKeys key);
int64_t configInt(const BaseConfigManager& config, ConfigKeys key);
std::string configString(const BaseConfigManager& config, ConfigKeys key);

}  // namespace zanvo::setting

// In a model's constructor's initialiser list: the Bindable member `name`
// over the setting `key`, read and stored through the model's `config_`.
#define ZANVO_BOOL_PROPERTY(name, key)                                           \
  name(                                                                          \
      #name, [this] { return ::zanvo::setting::configBool(config_, ::zanvo::ConfigKeys::key); }, \
      [this](const bool& v) { ::zanvo::setting::setConfigBool(config_, v, ::zanvo::ConfigKeys::key); })
#define ZANVO_INT_PROPERTY(name, key)                                                               \
  name(                                                                                             \
      #name, [this] { return static_cast<int>(::zanvo::setting::configInt(config_, ::zanvo::ConfigKeys::key)); }, \
      [this](const int& v) { ::zanvo::setting::setConfigInt(config_, v, ::zanvo::ConfigKeys::key); })

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_CONFIG_SETTERS_H_
