// InputMethodConfigManager: the input method's settings object and the
// engine's ZEConfigDelegate. Its saves announce nothing (the input method is
// the one that listens). The input method's ConfigManager derives from it
// and adds what only that program keeps (the boot-button map, reading the
// scheme map after each load).
//
// Thread-safety: every getter may be called from any thread, as the engine
// requires; inputPlanMap is replaced as a whole.
#ifndef ZANVO_CONFIG_INPUT_METHOD_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_INPUT_METHOD_CONFIG_MANAGER_H_

#include <string>

#include "base/mutex.h"
#include "config/app_config_manager.h"
#include "engine/constant/ze_config_delegate.h"

namespace zanvo {

class InputMethodConfigManager : public AppConfigManager, public ZEConfigDelegate {
 public:
  explicit InputMethodConfigManager(PlatformPaths paths);

#define ZANVO_DELEGATE_FORWARD(type, name) \
  type name() const override { return BaseConfigManager::name(); }
  ZANVO_DELEGATE_FORWARD(bool, an2ang)
  ZANVO_DELEGATE_FORWARD(int32_t, assistMode)
  ZANVO_DELEGATE_FORWARD(bool, bigCharacterSet)
  ZANVO_DELEGATE_FORWARD(bool, c2ch)
  ZANVO_DELEGATE_FORWARD(std::string, codeTableName)
  ZANVO_DELEGATE_FORWARD(bool, codetableInUserDict)
  ZANVO_DELEGATE_FORWARD(bool, disableDatabase)
  ZANVO_DELEGATE_FORWARD(bool, emojiCandidates)
  ZANVO_DELEGATE_FORWARD(bool, emptySlide)
  ZANVO_DELEGATE_FORWARD(bool, en2eng)
  ZANVO_DELEGATE_FORWARD(bool, extendedDict)
  ZANVO_DELEGATE_FORWARD(bool, f2h)
  ZANVO_DELEGATE_FORWARD(int32_t, fourCode)
  ZANVO_DELEGATE_FORWARD(bool, fullPhrase)
  ZANVO_DELEGATE_FORWARD(bool, gn2ng)
  ZANVO_DELEGATE_FORWARD(bool, in2ing)
  ZANVO_DELEGATE_FORWARD(std::string, inputPlanName)
  ZANVO_DELEGATE_FORWARD(bool, iou2iu)
  ZANVO_DELEGATE_FORWARD(bool, isAssistCodeModeOn)
  ZANVO_DELEGATE_FORWARD(bool, isCodeTableModeOn)
  ZANVO_DELEGATE_FORWARD(bool, l2n)
  ZANVO_DELEGATE_FORWARD(std::string, maskKey)
  ZANVO_DELEGATE_FORWARD(bool, maskOnlyCharacter)
  ZANVO_DELEGATE_FORWARD(bool, mg2ng)
  ZANVO_DELEGATE_FORWARD(bool, mixEnglishInput)
  ZANVO_DELEGATE_FORWARD(bool, moveBack)
  ZANVO_DELEGATE_FORWARD(int32_t, pinyinCorrectionLevel)
  ZANVO_DELEGATE_FORWARD(bool, quanPin)
  ZANVO_DELEGATE_FORWARD(bool, r2l)
  ZANVO_DELEGATE_FORWARD(bool, revealAssist)
  ZANVO_DELEGATE_FORWARD(bool, revealAssistLast)
  ZANVO_DELEGATE_FORWARD(bool, revealCode)
  ZANVO_DELEGATE_FORWARD(bool, s2sh)
  ZANVO_DELEGATE_FORWARD(bool, s2t)
  ZANVO_DELEGATE_FORWARD(bool, stopTextReplacement)
  ZANVO_DELEGATE_FORWARD(bool, superSP)
  ZANVO_DELEGATE_FORWARD(bool, uei2ui)
  ZANVO_DELEGATE_FORWARD(bool, uen2un)
  ZANVO_DELEGATE_FORWARD(bool, userDict)
  ZANVO_DELEGATE_FORWARD(bool, wordFirst)
  ZANVO_DELEGATE_FORWARD(bool, z2zh)
  ZANVO_DELEGATE_FORWARD(bool, zFullSpell)
#undef ZANVO_DELEGATE_FORWARD

  // The double-pinyin scheme of the current plan; empty until one is set.
  PlistDict inputPlanMap() const override;
  void setInputPlanMap(PlistDict map);

  // STANDARD on ARM machines, BALANCED elsewhere; LOW_POWER is never chosen.
  PerformanceMode performanceMode() const override;
  // The same rule for a given hardware name (uname's "machine").
  static PerformanceMode performanceModeForMachine(const std::string& machine);

 private:
  mutable Mutex mapMutex_;
  PlistDict inputPlanMap_ GUARDED_BY(mapMutex_);
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_INPUT_METHOD_CONFIG_MANAGER_H_
