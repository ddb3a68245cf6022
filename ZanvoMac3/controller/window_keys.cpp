/*
 * Decides what paging, punctuation, digit and arrow keys do to the candidate window. An empty
 * result means that no rule here applies, true that the key was used up, and false that it should
 * go on to the program. The settings choose between moving the highlight, choosing a candidate and
 * turning the page, and the work is done through the controller passed in and its window.
 */
#include "ZanvoMac3/controller/window_keys.h"

#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"

namespace zanvo {
namespace {

// Counts the candidates on the current page, not the pages.
int pageCount(ZanvoController& controller) {
  return static_cast<int>(controller.window().visibleCandidateCells().size());
}

// After "." paged forward: whether a letter typed soon should bring the dot
// back into the buffer (an address was being typed).
bool dotMayBelongToAddress(ZanvoController& controller, bool paged) {
  if (!controller.config().internetPoint()) return false;
  const int page = controller.window().currentPage();
  // The page is read after the attempt to turn it. Page 0 without a turn means that there was no
  // second page, and page 1 is where the first dot leads; from page 2 on the answer is false.
  return (!paged && page == 0) || page == 1;
}

}  // namespace

void CandidateWindowKeys::moveForward(ZanvoController& controller) {
  candidates::CandidateBarHolder& window = controller.window();
  const int position = window.selectedIndex() + 1;
  // Past the last candidate of a page the highlight goes to the first one of the next. On the last
  // page nextPage fails and the highlight stays where it is.
  if (position == pageCount(controller)) {
    if (window.nextPage()) window.selectCandidate(0);
  } else {
    window.selectCandidate(position);
  }
}

void CandidateWindowKeys::moveBackward(ZanvoController& controller) {
  candidates::CandidateBarHolder& window = controller.window();
  const int position = window.selectedIndex() - 1;
  if (position < 0) {
    // pageCount is evaluated after the turn, so it measures the page just reached and the
    // highlight lands on its last candidate.
    if (window.previousPage()) window.selectCandidate(pageCount(controller) - 1);
  } else {
    window.selectCandidate(position);
  }
}

std::optional<bool> CandidateWindowKeys::pageKey(ZanvoController& controller, const KeyEvent& event) {
  candidates::CandidateBarHolder& window = controller.window();
  switch (event.keyCode()) {
    case KeyCode::kPageDown:
      // The result of the turn is ignored: even on the last page the key is used up and does not
      // reach the program.
      window.nextPage();
      return true;
    case KeyCode::kPageUp:
      window.previousPage();
      return true;
    case KeyCode::kTab:
      if (!controller.config().tabPage()) return std::nullopt;
      // Only Shift alone pages back; Shift together with another modifier pages forward.
      if (event.flags() == ModifierFlag::kShift) {
        window.previousPage();
      } else {
        window.nextPage();
      }
      return true;
    default:
      return std::nullopt;
  }
}

std::optional<bool> CandidateWindowKeys::punctuationKey(ZanvoController& controller, const KeyEvent&,
                                                        const std::string& c) {
  const ConfigManager& config = controller.config();
  candidates::CandidateBarHolder& window = controller.window();
  const bool dot = c == ".", comma = c == ",";
  const bool open = c == "[", close = c == "]";
  const bool minus = c == "-", equals = c == "=";

  // The order of the branches is the priority when several settings are on for one pair of keys:
  // moving first, then choosing, then paging.
  if ((dot || comma) && config.djMove()) {
    dot ? moveForward(controller) : moveBackward(controller);
  } else if ((dot || comma) && config.dj23()) {
    // Positions count from 0, so "," takes the second candidate and "." the third.
    controller.chooseCandidate(dot ? 2 : 1);
  } else if (dot && config.djPage()) {
    const bool paged = window.nextPage();
    // Set after the turn, because the answer depends on the page reached.
    controller.setInternetPointRecent(dotMayBelongToAddress(controller, paged));
  } else if (comma && config.djPage()) {
    window.previousPage();
    controller.setInternetPointRecent(false);
  } else if ((open || close) && config.kh23()) {
    controller.chooseCandidate(close ? 2 : 1);
  } else if ((open || close) && config.khPage()) {
    open ? window.previousPage() : window.nextPage();
  } else if ((minus || equals) && config.jdMove()) {
    minus ? moveBackward(controller) : moveForward(controller);
  } else if ((minus || equals) && config.jd23()) {
    controller.chooseCandidate(equals ? 2 : 1);
  } else if ((minus || equals) && config.jdPage()) {
    minus ? window.previousPage() : window.nextPage();
  } else {
    return std::nullopt;
  }
  return true;
}

std::optional<bool> CandidateWindowKeys::digitKey(ZanvoController& controller, const KeyEvent& event,
                                                  const std::string& digit) {
  const ConfigManager& config = controller.config();
  candidates::CandidateBarHolder& window = controller.window();
  ZanvoIMEngine& engine = controller.engine();
  // "1" to "9" become positions 0 to 8, and "0" becomes 9, the tenth candidate.
  const int position = digit == "0" ? 9 : digit[0] - '1';
  const uint32_t flags = event.flags();
  const bool visible = window.isVisible();
  const bool plain = flags == 0 || flags == ModifierFlag::kNumericPad;

  if (!visible || !plain) {
    if (visible && config.userDict() && flags == ModifierFlag::kControl) {
      KeySound* sound = controller.context().sound;
      if (position < pageCount(controller)) {
        // The engine counts through the whole list, so the page's start is added: on a page
        // starting at 10, Control with 3 deletes index 12.
        engine.deleteCandidate(static_cast<size_t>(window.currentPageStart() + position));
        controller.appendInput("", false);
        if (sound) sound->playSystemSound("Frog");
      } else if (sound) {
        sound->beep();
      }
      return true;
    }
    // Any other Control with a digit is the desktop's shortcut (Ctrl+1 for
    // a first tab): as with Control and a letter (the key road), the letters
    // go into the field as typed and the key follows them, as peer engines
    // do with a combination they do not bind (they end the composition,
    // then pass the key). Passed with the composition still open, the key
    // would act before it.
    if (flags == ModifierFlag::kControl && !engine.inputBuffer().empty()) {
      controller.commitComposition();
      return false;
    }
    // A digit with other modifiers over a visible window, or with nothing typed, is handled as
    // punctuation. With the window hidden and letters in the buffer it joins them instead.
    if (visible || engine.inputBuffer().empty()) {
      controller.setNeedEnComma(true);
      return controller.handlePunctuation(event);
    }
    controller.appendInput(digit, false);
    return true;
  }

  if (config.numberPadOnScreen() && flags == ModifierFlag::kNumericPad) {
    // The first candidate is chosen before the digit is inserted, so the digit follows the chosen
    // text.
    controller.chooseCandidate(0);
    controller.clientInsertText(digit);
    controller.setNeedEnComma(true);
  } else if (position < pageCount(controller)) {
    controller.chooseCandidate(position);
  } else {
    // A digit beyond the page's candidates is typed text: with 4 candidates shown, "7" gives
    // position 6 and goes into the buffer.
    controller.appendInput(digit, false);
  }
  return true;
}

std::optional<bool> CandidateWindowKeys::arrowKey(ZanvoController& controller, const KeyEvent& event) {
  candidates::CandidateBarHolder& window = controller.window();
  const bool vertical = controller.config().verticalCandidates();
  switch (event.keyCode()) {
    case KeyCode::kLeftArrow:
      // In a vertical list left and right turn pages while up and down move the highlight; in a
      // horizontal one the roles swap. The casts are needed because the page calls return bool and
      // the moves return void, and both branches must have one type.
      vertical ? (void)window.previousPage() : moveBackward(controller);
      return true;
    case KeyCode::kRightArrow:
      vertical ? (void)window.nextPage() : moveForward(controller);
      return true;
    case KeyCode::kDownArrow:
      vertical ? moveForward(controller) : (void)window.nextPage();
      return true;
    case KeyCode::kUpArrow:
      vertical ? moveBackward(controller) : (void)window.previousPage();
      return true;
    default:
      return std::nullopt;
  }
}

}  // namespace zanvo
