// FakeConfig: a ZEConfigDelegate for tests. Every setting is a public member
// named after its getter with a trailing underscore (config.quanPin_ = true)
// and may be changed from any thread while the engine reads it. Defaults are
// the product's defaults.
#ifndef ZANVO_ENGINE_TESTING_FAKE_CONFIG_H_
#define ZANVO_ENGINE_TESTING_FAKE_CONFIG_H_

#include <atomic>
#include <string>

#include "base/mutex.h"
#include "engine/constant/ze_config_delegate.h"

namespace zanvo::testing {

// A text setting that can be replaced while other threads read it.
class GuardedText {
 public:
  explicit GuardedText(std::string v) : value_(std::move(v)) {}
  // The new text arrives by value, so any copying is done before the lock is taken and only the
  // move happens under it.
  GuardedText& operator=(std::string v) {
    MutexLock lock(mu_);
    value_ = std::move(v);
    return *this;
  }
  // Returns a copy made under the lock; a reference into value_ could change under the reader at
  // the next assignment.
  std::string get() const {
    MutexLock lock(mu_);
    return value_;
  }

 private:
  // Mutable so that the const get() can lock it.
  mutable Mutex mu_;
  std::string value_ GUARDED_BY(mu_);
};

class FakeConfig : public ZEConfigDelegate {
 public:
// Makes one setting out of a getter and an atomic member. For example (bool, quanPin, true) gives
// quanPin(), which adds one to reads and loads the value, and std::atomic<bool> quanPin_, which
// starts as true.
#define ZANVO_FAKE_SETTING(type, name, def)  \
  type name() const override {               \
    reads.fetch_add(1);                      \
    return name##_.load();                   \
  }                                          \
  std::atomic<type> name##_{def};

  ZANVO_FAKE_SETTING(bool, an2ang, false)
  ZANVO_FAKE_SETTING(int32_t, assistMode, 0)
  ZANVO_FAKE_SETTING(bool, bigCharacterSet, false)
  ZANVO_FAKE_SETTING(bool, c2ch, false)
  ZANVO_FAKE_SETTING(bool, codetableInUserDict, false)
  ZANVO_FAKE_SETTING(bool, disableDatabase, false)
  ZANVO_FAKE_SETTING(bool, emojiCandidates, true)
  ZANVO_FAKE_SETTING(bool, emptySlide, true)
  ZANVO_FAKE_SETTING(bool, en2eng, false)
  ZANVO_FAKE_SETTING(bool, extendedDict, false)
  ZANVO_FAKE_SETTING(bool, f2h, false)
  ZANVO_FAKE_SETTING(int32_t, fourCode, 0)
  ZANVO_FAKE_SETTING(bool, fullPhrase, true)
  ZANVO_FAKE_SETTING(bool, gn2ng, false)
  ZANVO_FAKE_SETTING(bool, in2ing, false)
  ZANVO_FAKE_SETTING(bool, iou2iu, false)
  ZANVO_FAKE_SETTING(bool, isAssistCodeModeOn, false)
  ZANVO_FAKE_SETTING(bool, isCodeTableModeOn, false)
  ZANVO_FAKE_SETTING(bool, l2n, false)
  ZANVO_FAKE_SETTING(bool, maskOnlyCharacter, true)
  ZANVO_FAKE_SETTING(bool, mg2ng, false)
  ZANVO_FAKE_SETTING(bool, mixEnglishInput, true)
  ZANVO_FAKE_SETTING(bool, moveBack, true)
  ZANVO_FAKE_SETTING(int32_t, pinyinCorrectionLevel, 0)
  ZANVO_FAKE_SETTING(bool, quanPin, true)
  ZANVO_FAKE_SETTING(bool, r2l, false)
  ZANVO_FAKE_SETTING(bool, revealAssist, false)
  ZANVO_FAKE_SETTING(bool, revealAssistLast, true)
  ZANVO_FAKE_SETTING(bool, revealCode, false)
  ZANVO_FAKE_SETTING(bool, s2sh, false)
  ZANVO_FAKE_SETTING(bool, s2t, false)
  ZANVO_FAKE_SETTING(bool, stopTextReplacement, false)
  ZANVO_FAKE_SETTING(bool, superSP, true)
  ZANVO_FAKE_SETTING(bool, uei2ui, false)
  ZANVO_FAKE_SETTING(bool, uen2un, false)
  ZANVO_FAKE_SETTING(bool, userDict, true)
  ZANVO_FAKE_SETTING(bool, wordFirst, true)
  ZANVO_FAKE_SETTING(bool, z2zh, false)
  ZANVO_FAKE_SETTING(bool, zFullSpell, false)
#undef ZANVO_FAKE_SETTING

  std::string codeTableName() const override {
    reads.fetch_add(1);
    return codeTableName_.get();
  }
  std::string inputPlanName() const override {
    reads.fetch_add(1);
    return inputPlanName_.get();
  }
  std::string maskKey() const override {
    reads.fetch_add(1);
    return maskKey_.get();
  }
  // The whole map is copied while the lock is held, so a caller keeps a consistent map even if
  // setInputPlanMap() replaces it right after. The map is empty until a test sets one.
  PlistDict inputPlanMap() const override {
    reads.fetch_add(1);
    inputPlanMapReads.fetch_add(1);
    MutexLock lock(mapMutex_);
    return inputPlanMap_;
  }
  // The map is private and set through this method because, unlike the flags, it cannot be held in
  // a std::atomic; setting it leaves the read counters alone.
  void setInputPlanMap(PlistDict map) {
    MutexLock lock(mapMutex_);
    inputPlanMap_ = std::move(map);
  }
  // Written out by hand, not with the macro, because it also has a counter of its own.
  PerformanceMode performanceMode() const override {
    reads.fetch_add(1);
    performanceModeReads.fetch_add(1);
    return performanceMode_.load();
  }

  // Text cannot be held in a std::atomic, so these three settings use GuardedText. Reading a
  // member directly is not counted; only the getters count.
  GuardedText codeTableName_{"不使用主码表"};
  GuardedText inputPlanName_{"智能ABC"};
  GuardedText maskKey_{"`"};
  std::atomic<PerformanceMode> performanceMode_{PerformanceMode::STANDARD};

  // How often any getter, inputPlanMap and performanceMode were read.
  mutable std::atomic<int> reads{0};
  // These two count a part of what reads counts: after three calls of quanPin() and one of
  // inputPlanMap(), reads is 4, inputPlanMapReads is 1 and performanceModeReads is 0.
  mutable std::atomic<int> inputPlanMapReads{0};
  mutable std::atomic<int> performanceModeReads{0};

 private:
  mutable Mutex mapMutex_;
  PlistDict inputPlanMap_ GUARDED_BY(mapMutex_);
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_FAKE_CONFIG_H_
