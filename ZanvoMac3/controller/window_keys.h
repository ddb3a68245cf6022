// CandidateWindowKeys: the keys that act on the candidate window, by the
// user's settings.
//
//   page keys     Page Down, Page Up; Tab with tabPage (Shift-Tab back)
//   punctuation   the first applying row of sixteen: "," and "." move the
//                 highlight (djMove), choose the second and third (dj23) or
//                 page (djPage; a "." that pages may belong to an address,
//                 see ZanvoController::internetPointRecent); "[" "]" choose
//                 (kh23) or page (khPage); "-" "=" move (jdMove), choose
//                 (jd23) or page (jdPage)
//   digits        choose by page position ("0" the tenth); a digit past the
//                 page joins the buffer; Control with a digit removes that
//                 candidate from the user dictionary (userDict) with the
//                 "Frog" sound, or beeps; without userDict it is a shortcut:
//                 the composition goes as typed, then the key passes; with
//                 no window a digit is typed
//   arrows        horizontal window: Left and Right move, Up and Down page;
//                 vertical window (verticalCandidates): the other way round
//
// Moving forward past a page's last candidate turns to the next page's
// first; moving back past the first turns to the previous page's last.
// Paging past either end does nothing but still takes the key.
//
// Thread-safety: main thread only, inside the key road.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_KEYS_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_KEYS_H_

#include "ZanvoMac3/controller/controller_context.h"

namespace zanvo {

class CandidateWindowKeys final : public WindowKeys {
 public:
  std::optional<bool> pageKey(ZanvoController& controller, const KeyEvent& event) override;
  std::optional<bool> punctuationKey(ZanvoController& controller, const KeyEvent& event,
                                     const std::string& character) override;
  std::optional<bool> digitKey(ZanvoController& controller, const KeyEvent& event, const std::string& digit) override;
  std::optional<bool> arrowKey(ZanvoController& controller, const KeyEvent& event) override;

  // The highlight one candidate on or back, across pages.
  static void moveForward(ZanvoController& controller);
  static void moveBackward(ZanvoController& controller);
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_KEYS_H_
