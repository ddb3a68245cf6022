/*
 * Models a touch bar without drawing one: items are described on request, and what would present,
 * minimise or pin the bar is only appended to platformCalls_ as text. Button actions look up the
 * active controller at each press, so one that has gone away is simply not found. The two button
 * titles are worked out on first read and from then on change only when a controller calls the
 * setters.
 */
#include "ZanvoMac3/indicators/app_touch_bar.h"

#include <utility>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"

namespace zanvo::indicators {

AppTouchBar::AppTouchBar(Services services, TouchBarCandidateController& strip)
    : services_(std::move(services)), strip_(strip) {}

const std::vector<std::string>& AppTouchBar::defaultItemIdentifiers() {
  static const std::vector<std::string> identifiers = {kS2tIdentifier, kEnchIdentifier, kFixedSpaceLarge,
                                                       kFixedSpaceLarge, kCandidateIdentifier};
  return identifiers;
}

// The spaces in the default list are not made here: kFixedSpaceLarge falls through to nullopt like
// an unknown identifier.
std::optional<TouchBarItem> AppTouchBar::makeItemForIdentifier(const std::string& identifier) {
  if (identifier == kEnchIdentifier) {
    return TouchBarItem{identifier, TouchBarItem::Kind::Button, enchButtonTitle(), "touchBarEnChChange:"};
  }
  if (identifier == kS2tIdentifier) {
    return TouchBarItem{identifier, TouchBarItem::Kind::Button, s2tButtonTitle(), "s2t:"};
  }
  if (identifier == kCandidateIdentifier) return TouchBarItem{identifier, TouchBarItem::Kind::Strip, {}, {}};
  if (identifier == kVorniIdentifier) {
    return TouchBarItem{identifier, TouchBarItem::Kind::Button, "赞", "showTouchBar:"};
  }
  return std::nullopt;
}

// With no active controller the title starts as "中". The cached value is not recomputed, so a
// later change of mode shows only through setModeButtonTitle.
const std::string& AppTouchBar::enchButtonTitle() {
  if (!enchTitle_) {
    const std::shared_ptr<ZanvoController> controller = active();
    enchTitle_ = controller && controller->englishMode() ? "En" : "中";
  }
  return *enchTitle_;
}

const std::string& AppTouchBar::s2tButtonTitle() {
  if (!s2tTitle_) s2tTitle_ = services_.config->s2t() ? "繁" : "简";
  return *s2tTitle_;
}

// With the setting off nothing is recorded and presented_ keeps its value.
void AppTouchBar::showTouchBar() {
  if (!services_.config->touchBarSupport()) return;
  strip_.showWindowCandidates();
  platformCalls_.push_back(std::string("presentSystemModalTouchBar groupTouchBar ") + kVorniIdentifier);
  presented_ = true;
}

void AppTouchBar::dismissTouchBar() {
  platformCalls_.push_back("minimizeSystemModalTouchBar groupTouchBar");
  presented_ = false;
}

void AppTouchBar::touchBarEnChChange() {
  // The controller's switch sets this button's title.
  if (const std::shared_ptr<ZanvoController> controller = active()) controller->toggleEnglishMode();
}

// Without an active controller the setting stays as it was too. The button's title is not touched
// here; it arrives through setScriptButtonTitle.
void AppTouchBar::s2t() {
  const std::shared_ptr<ZanvoController> controller = active();
  if (!controller) return;
  ConfigManager& config = *services_.config;
  config.setS2t(!config.s2t());
  config.saveConfigSoon();
  controller->showS2tHint();
}

// Works without a controller. The engine and the window are each optional, and the selected text
// is cleared and the bar dismissed in either case. The window function is tested first because
// calling an empty std::function throws.
void AppTouchBar::esc() {
  if (services_.engine) {
    services_.engine->cleanCache();
    services_.engine->queryCandidates("");
  }
  services_.state->selectedCandidateText.clear();
  if (candidates::CandidateBarHolder* window = services_.window ? services_.window() : nullptr) {
    window->reloadCells();
    window->hide();
  }
  dismissTouchBar();
}

// The close box call is recorded once per object, the presence call each time: two calls leave
// three entries.
void AppTouchBar::showControlStripItem() {
  if (!closeBoxSet_) {
    platformCalls_.push_back("DFRSystemModalShowsCloseBoxWhenFrontMost true");
    closeBoxSet_ = true;
  }
  platformCalls_.push_back(std::string("DFRElementSetControlStripPresenceForIdentifier ") + kVorniIdentifier +
                           " true");
}

void AppTouchBar::showTouchBar(candidates::CandidateBar&) { showTouchBar(); }

void AppTouchBar::showWindowCandidates(candidates::CandidateBar&) { strip_.showWindowCandidates(); }

void AppTouchBar::showSmartHints() { strip_.showSmartHints(); }

void AppTouchBar::setModeButtonTitle(const std::string& title) { enchTitle_ = title; }

void AppTouchBar::setScriptButtonTitle(const std::string& title) { s2tTitle_ = title; }

void AppTouchBar::dismiss(const ZanvoController&) { dismissTouchBar(); }

}  // namespace zanvo::indicators
