/*
 * Stores single settings through the configuration manager and reads them back with a default. The
 * setters assign first and save second, so the save covers the new value.
 */
#include "ZanvoMac3Setting/panes/config_setters.h"

#include <limits>

namespace zanvo::setting {

void setConfigBool(BaseConfigManager& config, bool value, ConfigKeys key) {
  config.setValue(key, PlistValue(value));
  config.saveConfig();
}

void setConfigInt(BaseConfigManager& config, int64_t value, ConfigKeys key) {
  // Both limits are accepted: 2147483647 is stored, 2147483648 is dropped.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return;
  if (!config.setValue(key, PlistValue(value))) return;
  config.saveConfig();
}

void setConfigBoolExclusive(BaseConfigManager& config, bool value, ConfigKeys key, Bindable<bool>& partner) {
  setConfigBool(config, value, key);
  // set() also announces the partner, so its control unchecks. Turning this option off leaves the
  // partner alone, so both may be off.
  if (value) partner.set(false);
}

// A setting that holds no Boolean reads as false; the integer and string readers likewise give 0
// and an empty string.
bool configBool(const BaseConfigManager& config, ConfigKeys key) { return config.value(key).boolean().value_or(false); }

int64_t configInt(const BaseConfigManager& config, ConfigKeys key) { return config.value(key).integer().value_or(0); }

std::string configString(const BaseConfigManager& config, ConfigKeys key) {
  const PlistValue value = config.value(key);  // string() points into it
  const std::string* s = value.string();
  return s ? *s : std::string();
}

}  // namespace zanvo::setting
