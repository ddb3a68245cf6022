#include "config/input_method_config_manager.h"

#include <sys/utsname.h>

namespace zanvo {

InputMethodConfigManager::InputMethodConfigManager(PlatformPaths paths)
    : AppConfigManager(std::move(paths)) {}

PlistDict InputMethodConfigManager::inputPlanMap() const {
  MutexLock lock(mapMutex_);
  return inputPlanMap_;
}

void InputMethodConfigManager::setInputPlanMap(PlistDict map) {
  MutexLock lock(mapMutex_);
  inputPlanMap_ = std::move(map);
}

PerformanceMode InputMethodConfigManager::performanceMode() const {
  utsname name{};
  if (::uname(&name) != 0) return PerformanceMode::BALANCED;
  return performanceModeForMachine(name.machine);
}

PerformanceMode InputMethodConfigManager::performanceModeForMachine(const std::string& machine) {
  // Linux names 64-bit ARM "aarch64" where other systems say "arm64".
  if (machine.rfind("arm", 0) == 0 || machine.rfind("aarch64", 0) == 0) return PerformanceMode::STANDARD;
  return PerformanceMode::BALANCED;
}

}  // namespace zanvo
