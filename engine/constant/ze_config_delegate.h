// ZEConfigDelegate: the engine's only source of settings, implemented by the
// host. The engine reads a getter each time it needs the value, except:
//   performanceMode   - once, when the decoder pool is built;
//   bigCharacterSet   - when a strategy is built;
//   inputPlanMap      - when a translator is built without a map of its own;
//   isCodeTableModeOn, isAssistCodeModeOn, extendedDict, disableDatabase
//                     - at each reload of the database links (the lookups
//                       still read them on every call).
//
// Thread-safety: getters are called from the engine's caller and from up to
// eight strategy tasks at once while the host changes its settings. Every
// implementation must answer from memory, from any thread, without a data
// race and without calling back into the engine.
#ifndef ZANVO_ENGINE_CONSTANT_ZE_CONFIG_DELEGATE_H_
#define ZANVO_ENGINE_CONSTANT_ZE_CONFIG_DELEGATE_H_

#include <cstdint>
#include <string>

#include "engine/slm/performance_mode.h"
#include "engine/utils/plist_value.h"

namespace zanvo {

class ZEConfigDelegate {
 public:
  virtual ~ZEConfigDelegate() = default;

  // Slots in ascending order of the property names.
  virtual bool an2ang() const = 0;               // fuzzy an/ang, uan/uang
  virtual int32_t assistMode() const = 0;        // Global::kAssistMode*
  virtual bool bigCharacterSet() const = 0;      // py2hz_fullsize.plist
  virtual bool c2ch() const = 0;                 // fuzzy c/ch
  virtual std::string codeTableName() const = 0;
  virtual bool codetableInUserDict() const = 0;  // user results before code-table results
  virtual bool disableDatabase() const = 0;
  virtual bool emojiCandidates() const = 0;
  virtual bool emptySlide() const = 0;
  virtual bool en2eng() const = 0;               // fuzzy en/eng
  virtual bool extendedDict() const = 0;
  virtual bool f2h() const = 0;                  // fuzzy f/h
  virtual int32_t fourCode() const = 0;
  virtual bool fullPhrase() const = 0;           // host only
  virtual bool gn2ng() const = 0;
  virtual bool in2ing() const = 0;               // fuzzy in/ing
  // The double-pinyin scheme: "Version", "Special", "Sheng", "Yun".
  virtual PlistDict inputPlanMap() const = 0;
  virtual std::string inputPlanName() const = 0;
  virtual bool iou2iu() const = 0;
  virtual bool isAssistCodeModeOn() const = 0;
  virtual bool isCodeTableModeOn() const = 0;
  virtual bool l2n() const = 0;                  // fuzzy l/n
  virtual std::string maskKey() const = 0;
  virtual bool maskOnlyCharacter() const = 0;
  virtual bool mg2ng() const = 0;
  virtual bool mixEnglishInput() const = 0;
  virtual bool moveBack() const = 0;
  virtual PerformanceMode performanceMode() const = 0;
  virtual int32_t pinyinCorrectionLevel() const = 0;
  virtual bool quanPin() const = 0;
  virtual bool r2l() const = 0;                  // fuzzy r/l
  virtual bool revealAssist() const = 0;
  virtual bool revealAssistLast() const = 0;
  virtual bool revealCode() const = 0;
  virtual bool s2sh() const = 0;                 // fuzzy s/sh
  virtual bool s2t() const = 0;
  virtual bool stopTextReplacement() const = 0;  // host only
  virtual bool superSP() const = 0;
  virtual bool uei2ui() const = 0;
  virtual bool uen2un() const = 0;
  virtual bool userDict() const = 0;
  virtual bool wordFirst() const = 0;
  virtual bool z2zh() const = 0;                 // fuzzy z/zh
  virtual bool zFullSpell() const = 0;
};

// The user-dictionary table of the current input plan:
//   no configuration                 -> ""
//   code-table mode and full pinyin  -> codeTableName + "Quanpin"
//   full pinyin                      -> "Quanpin"
//   disableDatabase or code-table    -> (codeTableName or "不使用主码表") + inputPlanName
//   otherwise                        -> inputPlanName
// The result is a table name, not SQL: quote it as an identifier.
std::string userdictTableName(const ZEConfigDelegate* config);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CONSTANT_ZE_CONFIG_DELEGATE_H_
