// ModeHint: the 22 x 22 picture that flashes near the caret when the mode
// changes (English or Chinese, traditional or simplified output, the
// punctuation style, the input plan).
//
// showHint(text, client):
//   1. the picture of the text, dark while isDark(); a text outside the
//      table (hint_images.h) keeps the picture as it was. For "En" and "中",
//      while a screen reader runs and enChVoiceOverSound is on, their sound.
//   2. the anchor, in y-up desktop coordinates: the client's caret line, or
//      the mouse pointer 12 lower without a client or when the client gives
//      no caret or the caret (0, 0); then 25 lower.
//   3. the first screen holding the point, else the main screen: below its
//      bottom edge + 5 the point goes 50 higher (without a screen it stays).
//   4. the window at the point, alpha 0, to the front, fading in over 0.15 s;
//      the fade-out step 0.7 s later on the main queue.
// Fade-out step: only the step of the latest hint acts (windowChangeCount);
// unless the window is already transparent, it fades out over 0.15 s. One
// fade at a time: a new one stops the one under way. The fades step on the
// main queue (kFrame), so a manual clock drives them in tests.
//
// The window (HintSurface) is made on the first hint and kept; HintWindow
// is the Qt one.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_MODE_HINT_H_
#define ZANVO_ZANVOMAC3_INDICATORS_MODE_HINT_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/indicators/hint_images.h"
#include "platform/desk/geometry.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/main_queue.h"

namespace zanvo {
class BaseConfigManager;
namespace desk {
class ScreenReader;
class Screens;
}  // namespace desk
}  // namespace zanvo

namespace zanvo::indicators {

// The hint's window.
class HintSurface {
 public:
  virtual ~HintSurface() = default;
  virtual void setPicture(const HintPicture& picture, bool dark) = 0;
  // The frame, y-up.
  virtual void place(const desk::UpRect& frame) = 0;
  virtual double alpha() const = 0;
  virtual void setAlpha(double alpha) = 0;
  virtual void orderFront() = 0;
};

struct ModeHintContext {
  // Required.
  const BaseConfigManager* config = nullptr;
  const desk::Screens* screens = nullptr;
  const desk::ScreenReader* screenReader = nullptr;
  MainQueue* queue = nullptr;
  // Optional.
  std::function<void(const std::string& name)> playSound;
  // Absent: candidates::isDark().
  std::function<bool()> isDark;
};

class ModeHint {
 public:
  static constexpr double kSize = 22;
  static constexpr std::chrono::milliseconds kFade{150};
  static constexpr std::chrono::milliseconds kVisible{700};
  static constexpr std::chrono::milliseconds kFrame{15};

  using SurfaceFactory = std::function<std::unique_ptr<HintSurface>()>;

  ModeHint(ModeHintContext context, SurfaceFactory makeSurface);
  ~ModeHint();
  ModeHint(const ModeHint&) = delete;
  ModeHint& operator=(const ModeHint&) = delete;

  void showHint(const std::string& text, const ImClient* client);

  // Where a hint for `client` goes now (steps 2 and 3), y-up.
  desk::UpPoint origin(const ImClient* client) const;
  // Hints whose fade-out step is still to come.
  int windowChangeCount() const { return windowChangeCount_; }
  // Null before the first hint.
  HintSurface* surface() const { return surface_.get(); }

 private:
  void fadeOut();
  void animateAlpha(double to);

  ModeHintContext context_;
  SurfaceFactory makeSurface_;
  std::unique_ptr<HintSurface> surface_;
  int windowChangeCount_ = 0;
  RepeatingTimer fade_;
  // Jobs of this hint's fade-out steps; cancelled when the hint goes.
  std::vector<JobHandle> steps_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_MODE_HINT_H_
