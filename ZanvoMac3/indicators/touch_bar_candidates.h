// TouchBarCandidateController: the touch bar's strip of candidates, as a
// model without hardware (no desktop here has a touch bar; TouchBarWindow
// draws it for screenshots). While the candidate window is open the strip
// mirrors the window's page (showWindowCandidates); once it closes, the
// strip shows smart hints, the words that usually follow the text before
// the caret (showSmartHints):
//   1. nothing while touchBarSupport is off or a composition goes on;
//   2. smart-hint mode;
//   3. the 16 default hints without an active controller, its client or a
//      readable text before the caret;
//   4. else the hints of the key (word_tokens.h: smartHintKey) from the
//      smart-hint dictionary; an empty text keeps the entries shown;
//   5. each entry labelled as it will be committed (the output conversion),
//      with "（entry）" after it while s2t and s2tShowS are both on.
// The entries are kept apart from their labels: relabelling never annotates
// twice, and a tapped hint inserts the entry itself (converted on insertion)
// without the note.
//
// Tapping an item (didSelectItemAtIndex): in smart-hint mode with a client,
// its entry goes into the client and the hints follow the new text;
// otherwise the candidate window highlights that position and commits it.
// Highlighting an item (didHighlightItemAtIndex) moves the selected colour
// and highlights the same position in the candidate window, in both modes.
//
// Item views (MyTouchBarCell) are made anew on every reload, one per label.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_CANDIDATES_H_
#define ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_CANDIDATES_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "platform/desk/geometry.h"

namespace zanvo {
class BaseConfigManager;
struct ControllerState;
namespace candidates {
class CandidateBar;
class CandidateEngine;
class TextMeasurer;
}  // namespace candidates
}  // namespace zanvo

namespace zanvo::indicators {

// One item of the strip.
struct MyTouchBarCell {
  std::string title;
  QColor background;

  // What a screen reader says for the item: voiceOverReading of the title by
  // the settings' style and table; none when that gives nothing.
  std::optional<std::string> accessibilityTitle(const BaseConfigManager& config) const;
};

struct TouchBarCandidateServices {
  // Required.
  const BaseConfigManager* config = nullptr;
  ControllerState* state = nullptr;
  const candidates::TextMeasurer* measurer = nullptr;
  // Optional.
  candidates::CandidateEngine* engine = nullptr;  // the buffer, the conversion
  // The candidate window in use (the holder's activeBar); null: none.
  std::function<candidates::CandidateBar*()> activeBar;
  // The smart hints of a key; absent: the engine's smart-hint dictionary.
  std::function<std::vector<std::string>(const std::string& key)> smartHints;
};

class TouchBarCandidateController {
 public:
  static constexpr const char* kCellIdentifier = "cell";
  static constexpr double kWidth = 490;
  static constexpr double kHeight = 60;
  static constexpr double kItemSpacing = 2;
  static constexpr double kFontSize = 16;
  static const QColor& unSelectedBackGroundColor();
  static const QColor& selectedBackGroundColor();
  // White at alpha 0.2.
  static const QColor& backgroundColor();
  static const std::vector<std::string>& defaultHints();

  explicit TouchBarCandidateController(TouchBarCandidateServices services);

  void showWindowCandidates();
  void showSmartHints();

  // ---- What the strip's view asks ----

  int numberOfItems() const { return static_cast<int>(candidateCache_.size()); }
  // The item view of label i (made by the last reload); null when none.
  MyTouchBarCell* viewForItemAtIndex(int index);
  // The larger of the label's width + 30 and the strip's width shared
  // equally; the strip's height.
  desk::UpSize sizeForItemAtIndex(int index) const;
  void didHighlightItemAtIndex(int index);
  void didSelectItemAtIndex(int index);
  void didFinishInteracting();
  void didCancelInteracting();

  const std::vector<std::string>& candidateCache() const { return candidateCache_; }
  const std::vector<std::string>& entries() const { return entries_; }
  int lastHighlightIndex() const { return lastHighlightIndex_; }
  bool isThinking() const { return isThinking_; }
  const std::vector<MyTouchBarCell>& cells() const { return cells_; }
  int reloads() const { return reloads_; }
  // Runs after each reload and each change of an item's colour (the view
  // redraws).
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void relabel();
  void reloadData();
  void unhighlightLast();

  TouchBarCandidateServices services_;
  std::vector<std::string> entries_;
  std::vector<std::string> candidateCache_;
  std::vector<MyTouchBarCell> cells_;
  int lastHighlightIndex_ = 0;
  bool isThinking_ = false;
  int reloads_ = 0;
  std::function<void()> changed_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_CANDIDATES_H_
