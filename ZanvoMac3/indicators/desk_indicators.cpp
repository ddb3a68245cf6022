/*
 * Builds the tray item, mode hint, key click, touch bar model and windows from one set of
 * services, and passes each call of the shell or a controller to the part that handles it. The
 * parts borrow from services_ and the shared ControllerContext, so both have to stay alive as long
 * as they do. The status bar, hint and touch bar parts are made in the constructor, while the
 * about and permission windows are made on demand and held by QPointer, which turns null when Qt
 * deletes them.
 */
#include "ZanvoMac3/indicators/desk_indicators.h"

#include <utility>

#include <QApplication>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/indicators/hint_window.h"
#include "ZanvoMac3/indicators/tray_status_item.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/notification_center.h"

namespace zanvo::indicators {
namespace {

// Runs while `self` is still being constructed, so the reference is only stored here. The sound
// callback needs nothing but services_, which is initialised before the hint.
ModeHintContext hintContext(const DeskIndicatorsServices& s, DeskIndicators& self) {
  ModeHintContext c;
  c.config = s.config.get();
  c.screens = s.screens;
  c.screenReader = s.screenReader;
  c.queue = s.queue;
  c.playSound = [&self](const std::string& name) { self.playSound(name); };
  return c;
}

// The engine pointer is copied now, so windowContext must be filled in before the indicators are
// made, or the strip gets null. The window is looked up at each call instead and may be set or
// replaced later.
TouchBarCandidateServices stripServices(const DeskIndicatorsServices& s) {
  TouchBarCandidateServices t;
  t.config = s.config.get();
  t.state = &s.context->state;
  t.measurer = s.measurer;
  t.engine = s.context->windowContext ? s.context->windowContext->engine : nullptr;
  ControllerContext* context = s.context;
  t.activeBar = [context]() -> candidates::CandidateBar* {
    return context->window ? &context->window->activeBar() : nullptr;
  };
  return t;
}

// This engine comes from the context itself, not from windowContext as the strip's does. It too is
// copied once, while the window is read at each call.
AppTouchBar::Services touchBarServices(const DeskIndicatorsServices& s) {
  AppTouchBar::Services t;
  t.config = s.config.get();
  t.state = &s.context->state;
  t.engine = s.context->engine;
  ControllerContext* context = s.context;
  t.window = [context] { return context->window; };
  return t;
}

}  // namespace

// services_ is declared first, so it is initialised before the other members and they read from
// it; the parameter has been moved from by then. Moving services_ below them in the class would
// break this.
DeskIndicators::DeskIndicators(DeskIndicatorsServices services)
    : services_(std::move(services)),
      modeHint_(hintContext(services_, *this),
                services_.makeHintSurface ? services_.makeHintSurface
                                          : ModeHint::SurfaceFactory([screens = services_.screens,
                                                                      painted = services_.showPainted] {
                                              return std::make_unique<HintWindow>(*screens, painted);
                                            })),
      keySound_(*services_.config, *services_.player, services_.console),
      strip_(stripServices(services_)),
      touchBar_(touchBarServices(services_), strip_) {
  StatusBarController::ItemFactory makeItem = services_.makeStatusItem;
  if (!makeItem) {
    // menu_ is read when the item is made, not when this factory is built. That is why setMenu has
    // to come before the item is shown.
    makeItem = [this](StatusBarController& controller, const std::string& title) -> std::unique_ptr<StatusItem> {
      ControllerContext* context = services_.context;
      return std::make_unique<TrayStatusItem>(controller, title, menu_, [context]() -> ImController* {
        return context->state.activeController.lock().get();
      });
    };
  }
  statusBar_ = std::make_unique<StatusBarController>(
      *services_.config, services_.context->state, *services_.inputSources,
      services_.notifications ? *services_.notifications : NotificationCenter::defaultCenter(), kInputSourceId,
      std::move(makeItem));
}

// Both windows are created without a parent, so nothing else deletes them at shutdown. If one is
// already gone its QPointer is null, and deleting null does nothing.
DeskIndicators::~DeskIndicators() {
  delete about_.data();
  delete access_.data();
}

void DeskIndicators::showStatusItem() { statusBar_->showStatusItem(); }

void DeskIndicators::removeStatusItem() { statusBar_->removeStatusItem(); }

void DeskIndicators::showTouchBarItem() { touchBar_.showControlStripItem(); }

void DeskIndicators::dismissTouchBar() { touchBar_.dismissTouchBar(); }

void DeskIndicators::playSound(const std::string& name) {
  // A sound the build did not make stays silent.
  services_.player->playNamed(name);
}

void DeskIndicators::loadClickSound() { keySound_.loadSound(); }

void DeskIndicators::openAccessWindow() {
  AccessWindowServices s;
  s.config = services_.config.get();
  s.trusted = services_.accessTrusted;
  s.workspace = services_.workspace;
  s.queue = services_.queue;
  s.helpPage = AccessWindow::defaultHelpPage();
  // One permission window at a time: the newest.
  if (access_) access_->close();
  // The previous window was closed above and deletes itself, so access_ can be pointed at the new
  // one without a delete here.
  access_ = new AccessWindow(std::move(s));
  access_->setAttribute(Qt::WA_DeleteOnClose);
  access_->present();
}

// The controller is made on the first call and reused, so later changes to services_ do not reach
// it.
void DeskIndicators::showAbout() {
  if (!about_) {
    AboutServices s;
    // The file is chosen in three steps: the path from the services, then the resource found by
    // name, then the plain path in the resource directory, which is passed on even if no file is
    // there.
    s.infoFile = services_.infoFile.empty()
                     ? ResourceLocator::pathForResource("Info", "plist").value_or(ResourceLocator::resourceDir() +
                                                                                   "/Info.plist")
                     : services_.infoFile;
    s.updater = services_.updater;
    s.workspace = services_.workspace;
    s.links = AboutLinks::fromBuild();
    about_ = new AboutController(std::move(s));
  }
  about_->show();
  // Showing a window that is already visible does not bring it forward, so it is raised and
  // activated as well.
  about_->raise();
  about_->activateWindow();
}

void DeskIndicators::showHint(const std::string& text, const ImClient* client) { modeHint_.showHint(text, client); }

// Changes the tray item only. The touch bar's title comes separately through setModeButtonTitle.
void DeskIndicators::showMode(bool englishMode) { statusBar_->updateEnMode(englishMode); }

void DeskIndicators::playClick() { keySound_.play(); }

void DeskIndicators::beep() { QApplication::beep(); }

void DeskIndicators::setModeButtonTitle(const std::string& title) { touchBar_.setModeButtonTitle(title); }

void DeskIndicators::setScriptButtonTitle(const std::string& title) { touchBar_.setScriptButtonTitle(title); }

void DeskIndicators::dismiss(const ZanvoController& controller) { touchBar_.dismiss(controller); }

}  // namespace zanvo::indicators
