// ZanvoController: construction, the framework's entry points, activation,
// deactivation and the English mode.
#include "ZanvoMac3/controller/zanvo_controller.h"

#include <cstdio>

#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/controller/modifier_tracker.h"
#include "ZanvoMac3/controller/silent_programs.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/window_keys.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/key_logger.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "platform/imhost/user_defaults.h"

namespace zanvo {
namespace {

constexpr const char* kDeactivatedNoProgram = "--- none ---";
// Values of startingMode. Zero has no name here because activation then leaves the mode alone.
constexpr int32_t kStartSilent = 1;
constexpr int32_t kStartRemembered = 2;
constexpr int32_t kStartChinese = 3;
constexpr int32_t kStartEnglish = 4;
constexpr int32_t kShowInWindow = 1;  // bufferDisplayPosition

}  // namespace

ZanvoController::ZanvoController(ImServer& server, ImClient& client, ControllerContext& context)
    : ImController(server, client), context_(context) {
  observeModifiers();
}

// Called once, from the constructor, and not undone on deactivation, so an inactive controller
// hears the notifications too. The callbacks capture `this`; their tokens are kept in observers_
// for the controller's lifetime.
void ZanvoController::observeModifiers() {
  namespace N = ModifierNotification;
  NotificationCenter& center = context_.notifications ? *context_.notifications : NotificationCenter::defaultCenter();
  observers_.push_back(
      center.addObserver(N::kCapsLock, [this](const Notification& n) { handleCapsLockSwitch(n); }));
  for (const char* name : {N::kLeftShift, N::kRightShift, N::kLeftControl, N::kRightControl, N::kLeftCommand,
                           N::kRightCommand, N::kLeftControlShift, N::kRightControlShift}) {
    observers_.push_back(center.addObserver(name, [this](const Notification& n) { handleModifierTap(n); }));
  }
}

WindowKeys& ZanvoController::windowKeys() const {
  // One fallback serves all controllers. That works because CandidateWindowKeys has no data
  // members and gets the controller with each call.
  static CandidateWindowKeys rules;
  return context_.windowKeys ? *context_.windowKeys : rules;
}

ZanvoController::~ZanvoController() {
  pendingOperation_.cancel();
  // Another controller may have become the delegate since; clearing the pointer without this test
  // would cut the windows off from it.
  if (context_.windowContext && context_.windowContext->activeDelegate == this) {
    context_.windowContext->activeDelegate = nullptr;
  }
}

ImServer::ControllerFactory ZanvoController::factory(ControllerContext& context) {
  return [&context](ImServer& server, ImClient& client) -> std::shared_ptr<ImController> {
    return std::make_shared<ZanvoController>(server, client, context);
  };
}

const ConfigManager& ZanvoController::config() const { return *context_.engine->configManager(); }

const std::set<std::string>& ZanvoController::noMacroPrograms() {
  static const std::set<std::string> programs = {"Gvim"};
  return programs;
}

std::string ZanvoController::programName() const {
  const ImClient* c = client();
  std::string name = c ? c->programName() : std::string();
  // The result is never empty: a missing client and a client without a name both give
  // kNoProgramName.
  return name.empty() ? kNoProgramName : name;
}

bool ZanvoController::isPasswordClient() const {
  const ImClient* c = client();
  return c && c->isPassword();
}

// A password field overrides the stored mode without changing it, so toggling there flips
// englishMode_ while the answer stays true.
bool ZanvoController::englishMode() const { return englishMode_ || isPasswordClient(); }

bool ZanvoController::handleEvent(const KeyEvent& event) { return handleKey(event); }

// ---- What the framework reads ----

std::string ZanvoController::composedString() const {
  return context_.state.selectedCandidateText + engine().inputBuffer();
}

std::string ZanvoController::originalString() const { return engine().inputBuffer(); }

std::optional<CodeTableList> ZanvoController::candidates() { return engine().candidates(); }

void ZanvoController::candidateSelectionChanged(const std::string& text) {
  context_.state.selectedCandidateText = text;
}

void ZanvoController::candidateSelectionChanged(const QString& text) {
  context_.state.selectedCandidateText = text.toStdString();
}

void ZanvoController::commitComposition() {
  const std::string& buffer = engine().inputBuffer();
  // Replaces the highlighted word with the typed keys, since commitCandidate inserts the selected
  // text. With "ni" typed and a word highlighted, the client gets the keys.
  setSelectedCandidateText(typedKeys(buffer));
  commitCandidate();
}

void ZanvoController::caretMoved() {
  if (activated_ && client() && window().isVisible()) window().followCaret(client());
}

// ---- Activation ----

void ZanvoController::activateServer() {
  // A repeated activation must not run the rest: startingMode would undo a mode the user has
  // switched since.
  if (activated_) return;
  if (programName() == server().programName()) return;  // our own windows

  activated_ = true;
  // Quotes and brackets opened before the focus went elsewhere.
  rightComma_ = false;
  cachedPunc_.clear();
  // The sources number their holds from here alike.
  tapHolds_ = keyHolds_ = 0;
  comboHold_.reset();
  tapHolding_ = false;
  context_.state.activeController = weakSelf<ZanvoController>();
  if (context_.windowContext) context_.windowContext->activeDelegate = this;
  if (context_.tracker) context_.tracker->ensureEventTap();

  const ConfigManager& config = this->config();
  const int32_t startingMode = config.startingMode();
  switch (startingMode) {
    case kStartSilent:
      // This case can only turn English on; for a program not on the list the controller keeps the
      // mode it had.
      if (isSilentProgram(context_.programNames ? context_.programNames(programName())
                                                : std::vector<std::string>{programName()},
                          config.silenceDict())) {
        englishMode_ = true;
      }
      break;
    case kStartRemembered:
      // One stored flag serves all controllers, so a mode switched in one program is taken up by
      // the next one activated.
      englishMode_ = context_.defaults->boolForKey(kEnglishModeDefault);
      break;
    case kStartChinese:
      englishMode_ = false;
      break;
    case kStartEnglish:
      englishMode_ = true;
      break;
    default:  // 0 keeps the mode
      break;
  }
  if (config.capslockSwitchMode()) {
    // Overrides whatever startingMode chose. The whole mask is compared, so Caps Lock held
    // together with Shift is not equal to kCapsLock and gives Chinese.
    englishMode_ = (server().currentModifierFlags() & ModifierFlag::kDeviceIndependentMask) == ModifierFlag::kCapsLock;
    if (startingMode == kStartRemembered) {
      context_.defaults->setBool(kEnglishModeDefault, englishMode_);
      context_.defaults->synchronize();
    }
  }
  if (config.statusHint() && client()) {
    const std::optional<CaretRect> caret = client()->caretRect();
    if (caret && !caret->atOrigin()) showEnChHint();
  }
  // Needed although showEnChHint does the same, because the hint may have been skipped above.
  // englishMode() is asked rather than the field, so a password field shows "En".
  if (context_.modeDisplay) context_.modeDisplay->showMode(englishMode());
  if (context_.touchBar) context_.touchBar->setModeButtonTitle(englishMode() ? "En" : "中");
}

void ZanvoController::deactivateServer() {
  // The input method's own windows take the focus without ending the work.
  if (server().ownWindowHasFocus()) return;
  if (!activated_) return;
  // Keys held behind a boot line were typed here: they act before the end.
  if (!keysAfterLine_.empty()) releaseKeysAfterLine();

  pendingOperation_.cancel();
  // The empty handle replaces the cancelled one, so no old job is left for refreshPending() to ask
  // about.
  pendingOperation_ = JobHandle();
  activated_ = false;
  // Read before cleanCache, which ends the composition; afterwards the buffer could not tell
  // whether marked text is left to remove.
  const bool composing = !engine().inputBuffer().empty();
  engine().cleanCache();
  window().hide();
  // The composition is gone: so is its marked text (the Mac's framework
  // takes it away itself; our clients keep it until told).
  if (config().bufferDisplayPosition() == kShowInWindow) {
    setMarkedText("");
  } else if (composing && client()) {
    client()->setMarkedText("", TextRange::none(), TextRange::none());
  }
  if (context_.keyLogger) context_.keyLogger->flushInBackground();
  if (context_.touchBar) context_.touchBar->dismiss(*this);
  const ImClient* c = client();
  const std::string name = c && !c->programName().empty() ? c->programName() : kDeactivatedNoProgram;
  std::printf("%s !!!deactivate!!!\n", name.c_str());
  std::fflush(stdout);
}

// ---- Modes ----

void ZanvoController::toggleEnglishMode() {
  // The typed keys go in before the flip, so no composition is carried over into the other mode.
  commitComposition();
  if (context_.sound) context_.sound->playClick();
  englishMode_ = !englishMode_;
  if (config().startingMode() == kStartRemembered) {
    context_.defaults->setBool(kEnglishModeDefault, englishMode_);
    context_.defaults->synchronize();
  }
  showEnChHint();
}

void ZanvoController::showEnChHint() {
  const bool english = englishMode();
  // The setting governs only the hint near the caret; the status item and the touch bar below are
  // updated regardless.
  if (config().switchEnChHint() && context_.modeDisplay) {
    context_.modeDisplay->showHint(english ? "En" : "中", client());
  }
  if (context_.modeDisplay) context_.modeDisplay->showMode(english);
  if (context_.touchBar) context_.touchBar->setModeButtonTitle(english ? "En" : "中");
}

void ZanvoController::showS2tHint() {
  const std::string title = config().s2t() ? "繁" : "简";
  if (context_.modeDisplay) context_.modeDisplay->showHint(title, client());
  if (context_.touchBar) context_.touchBar->setScriptButtonTitle(title);
}

bool ZanvoController::handleShiftedLetter(const std::string& letter) {
  // True means the letter was used here, false lets it through to the program. With "ni" in the
  // buffer and "A" typed, style 0 makes the buffer "niA", style 2 commits "ni" as typed and passes
  // "A", and style 3 drops "ni" and passes "A".
  switch (config().shiftLetterBufferStyle()) {
    case 0:
      appendInput(letter, false);
      setNeedEnComma(false);
      return true;
    case 1:
      // The letter passes: it comes after all of the composition.
      commitWholeComposition();
      return false;
    case 2:
      commitComposition();
      return false;
    case 3:
      discardComposition();
      window().hide();
      return false;
    default:
      return false;
  }
}

// ---- State of the key rules ----

void ZanvoController::setNeedEnComma(bool value) { needEnComma_ = value && config().autoHalfPuncAfterNumber(); }

bool ZanvoController::internetPointRecent() const {
  // No time stamp means no recent dot. The two seconds are inclusive: 2000 ms still counts, 2001
  // ms does not.
  return internetPointTimeStamp_ && mainQueue().now() - *internetPointTimeStamp_ <= std::chrono::seconds(2);
}

void ZanvoController::setInternetPointRecent(bool recent) {
  if (recent) {
    // Each dot that pages starts the two seconds anew.
    internetPointTimeStamp_ = mainQueue().now();
  } else {
    internetPointTimeStamp_.reset();
  }
}

}  // namespace zanvo
