// Screens: the desktop's screens and the mouse pointer in y-up coordinates
// (geometry.h). QtScreens reads them from QGuiApplication; tests give fixed
// frames instead.
//
// Thread-safety: main thread only (QGuiApplication's screens live there).
#ifndef ZANVO_PLATFORM_DESK_SCREENS_H_
#define ZANVO_PLATFORM_DESK_SCREENS_H_

#include <optional>
#include <vector>

#include "platform/desk/geometry.h"

namespace zanvo::desk {

class Screens {
 public:
  virtual ~Screens() = default;

  // Every screen's frame, the primary screen first.
  virtual std::vector<UpRect> frames() const = 0;
  // The screen a window goes to when no screen holds its point: the primary
  // screen; none when there is no screen at all.
  virtual std::optional<UpRect> mainFrame() const = 0;
  virtual UpPoint mouseLocation() const = 0;
  // The primary screen's height: the flip between y-up and Qt's global
  // coordinates (0 without a screen).
  virtual double primaryHeight() const = 0;
};

class QtScreens final : public Screens {
 public:
  std::vector<UpRect> frames() const override;
  std::optional<UpRect> mainFrame() const override;
  UpPoint mouseLocation() const override;
  double primaryHeight() const override;
};

// Fixed screens and pointer, for tests and tools.
class FixedScreens final : public Screens {
 public:
  FixedScreens(std::vector<UpRect> frames, UpPoint mouse) : frames_(std::move(frames)), mouse_(mouse) {}

  void setMouse(UpPoint mouse) { mouse_ = mouse; }
  void setFrames(std::vector<UpRect> frames) { frames_ = std::move(frames); }

  std::vector<UpRect> frames() const override { return frames_; }
  std::optional<UpRect> mainFrame() const override {
    if (frames_.empty()) return std::nullopt;
    return frames_.front();
  }
  UpPoint mouseLocation() const override { return mouse_; }
  double primaryHeight() const override { return frames_.empty() ? 0 : frames_.front().height; }

 private:
  std::vector<UpRect> frames_;
  UpPoint mouse_;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_SCREENS_H_
