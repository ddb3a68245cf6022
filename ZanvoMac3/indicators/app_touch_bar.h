// AppTouchBar: the input method's touch bar as the application delegate
// keeps it: the group bar (the traditional/simplified button, the
// English/Chinese button, two large spaces, the candidate strip), its
// buttons' titles, the "赞" control-strip button that brings it back, and
// the actions behind them. No desktop here has a touch bar: the model runs
// headless, and the system calls that present, minimise or pin it are
// recorded (platformCalls) and do nothing else.
//
// It hears the candidate window (CandidateWindowListener: shown, paged,
// hidden) and the controllers (TouchBar: the buttons' titles, a controller's
// deactivation dismisses the bar).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_APP_TOUCH_BAR_H_
#define ZANVO_ZANVOMAC3_INDICATORS_APP_TOUCH_BAR_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZanvoMac3/candidates/candidate_delegate.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/indicators/touch_bar_candidates.h"

namespace zanvo {
class ConfigManager;
class ZanvoIMEngine;
namespace candidates {
class CandidateBarHolder;
}
}  // namespace zanvo

namespace zanvo::indicators {

struct TouchBarItem {
  enum class Kind { Button, Strip };
  std::string identifier;
  Kind kind = Kind::Button;
  std::string title;   // a button's
  std::string action;  // a button's action ("s2t:", "touchBarEnChChange:", "showTouchBar:")

  bool operator==(const TouchBarItem&) const = default;
};

class AppTouchBar final : public candidates::CandidateWindowListener, public TouchBar {
 public:
  static constexpr const char* kS2tIdentifier = "com.qerdo.inputmethod.ZanvoMac3.s2t";
  static constexpr const char* kEnchIdentifier = "com.qerdo.inputmethod.ZanvoMac3.ench";
  static constexpr const char* kCandidateIdentifier = "com.qerdo.inputmethod.ZanvoMac3.candidate";
  static constexpr const char* kVorniIdentifier = "com.qerdo.inputmethod.ZanvoMac3.Vorni";
  static constexpr const char* kFixedSpaceLarge = "NSTouchBarItemIdentifierFixedSpaceLarge";

  struct Services {
    // Required.
    ConfigManager* config = nullptr;
    ControllerState* state = nullptr;
    // Optional: esc: needs the engine wrapper and the window.
    ZanvoIMEngine* engine = nullptr;
    std::function<candidates::CandidateBarHolder*()> window;
  };

  // `strip` must outlive the bar.
  AppTouchBar(Services services, TouchBarCandidateController& strip);

  // groupTouchBar's default item identifiers, in order.
  static const std::vector<std::string>& defaultItemIdentifiers();
  // touchBar:makeItemForIdentifier:; none for an identifier of no item.
  std::optional<TouchBarItem> makeItemForIdentifier(const std::string& identifier);

  // The buttons' titles (the buttons are made on first use).
  const std::string& enchButtonTitle();
  const std::string& s2tButtonTitle();

  // ---- Actions ----

  // showTouchBar: the strip mirrors the window, the bar is presented.
  void showTouchBar();
  void dismissTouchBar();
  void touchBarEnChChange();
  void s2t();
  void esc();
  // The control-strip button stays (at start and when the setting comes
  // back on).
  void showControlStripItem();

  bool presented() const { return presented_; }
  // The recorded system calls, in order.
  const std::vector<std::string>& platformCalls() const { return platformCalls_; }
  TouchBarCandidateController& strip() { return strip_; }

  // ---- CandidateWindowListener ----
  void showTouchBar(candidates::CandidateBar& bar) override;
  void showWindowCandidates(candidates::CandidateBar& bar) override;
  void showSmartHints() override;

  // ---- TouchBar (the controllers) ----
  void setModeButtonTitle(const std::string& title) override;
  void setScriptButtonTitle(const std::string& title) override;
  void dismiss(const ZanvoController& controller) override;

 private:
  std::shared_ptr<ZanvoController> active() const { return services_.state->activeController.lock(); }

  Services services_;
  TouchBarCandidateController& strip_;
  std::optional<std::string> enchTitle_;
  std::optional<std::string> s2tTitle_;
  bool presented_ = false;
  bool closeBoxSet_ = false;
  std::vector<std::string> platformCalls_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_APP_TOUCH_BAR_H_
