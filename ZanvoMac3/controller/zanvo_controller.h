// ZanvoController: the input method's controller of one client. The server
// makes one per client (factory()); it is activated and deactivated with the
// client's focus and hands every key event to handleEvent.
//
// The composition buffer and the candidates are the engine wrapper's, one
// for the whole program; the candidate window is the context's holder, and
// the active controller is the windows' delegate (it gives them the
// candidates, hears their highlight and commits their choice). The
// controller keeps its mode and the small state of its key rules.
//
// The parts, one file each:
//   zanvo_controller.cpp  entry points, activation, deactivation, modes
//   key_road.cpp          the key event road (handleKey) and deleting
//   character_rules.cpp   the road's rules of a key with a character
//   key_character.cpp     the key's character on the US layout
//   composition.cpp       appending input, marked text, client reads
//   boot_line.cpp         boot keys ";" and "'", boot lines and their commands
//   commit.cpp            commits and every insertion into the client
//   punctuation.cpp       punctuation keys, paired quotes, nested brackets
//   modifier_taps.cpp     what a tap of Shift, Control or Command does
//   window_keys.cpp       the keys that act on the candidate window
//   modifier_tracker.cpp  the modifier notifications the taps come from
//   silent_programs.cpp   the programs that start in English
//
// Only key downs go down the road; key ups and modifier changes feed the
// modifier tracker and pass. A password or PIN field is always in English
// mode: nothing typed there is composed, counted or learned.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_ZANVO_CONTROLLER_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_ZANVO_CONTROLLER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_delegate.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "engine/shortcut/shortcut_parser.h"
#include "platform/imhost/im_controller.h"
#include "platform/imhost/im_server.h"
#include "platform/imhost/main_queue.h"
#include "platform/imhost/notification_center.h"

namespace zanvo {

class BootLineRun;
class ConfigManager;

class ZanvoController : public ImController, public candidates::CandidateDelegate {
 public:
  static constexpr const char* kOwnProgramName = "com.qerdo.inputmethod.ZanvoMac3";
  // The program name of a client that gives none.
  static constexpr const char* kNoProgramName = "-- none --";
  static constexpr const char* kEnglishModeDefault = "EnMode";
  // Pause between the commands of one boot line.
  static constexpr std::chrono::milliseconds kCommandInterval{20};
  // Delay of the refresh after a partial commit.
  static constexpr std::chrono::milliseconds kRefreshAfterCommit{10};

  ZanvoController(ImServer& server, ImClient& client, ControllerContext& context);
  ~ZanvoController() override;

  // A factory for ImServer; `context` must outlive the server.
  static ImServer::ControllerFactory factory(ControllerContext& context);

  // ---- ImController ----

  bool handleEvent(const KeyEvent& event) override;
  void activateServer() override;
  void deactivateServer() override;
  // Commits the typed keys (upper case with lockUpperCase).
  void commitComposition() override;
  void candidateSelectionChanged(const std::string& text) override;
  void candidateSelected() override { commitCandidate(); }
  // The candidate window follows a caret reported after the key.
  void caretMoved() override;
  // The keys a boot line sent have reached the field: the keys typed after
  // the line go on.
  void sentKeysArrived() override;

  // The selected candidate's text followed by the buffer.
  std::string composedString() const;
  // The buffer.
  std::string originalString() const;

  // ---- CandidateDelegate (the windows ask) ----

  // The engine wrapper's current list.
  std::optional<CodeTableList> candidates() override;
  void candidateSelectionChanged(const QString& text) override;
  int32_t clientTextOrientation() const override { return context_.state.clientTextOrientation; }

  // ---- Key road (key_road.cpp) ----

  // The road of one event: whether it was handled.
  bool handleKey(const KeyEvent& event);
  // Keys typed from now wait until the hold is dropped (held_keys.h): for
  // a change of the input plan that is not done at once.
  HeldKeys::Hold holdKeys();
  // A key down held while the plan changed: down the road now, or to the
  // client as it was typed.
  void typeHeldKey(const KeyEvent& event);
  // The key's character: absent for special keys; with forceQwerty (and
  // neither Control nor Option) the US layout's character of the key code.
  std::optional<std::string> usLayoutCharacter(const KeyEvent& event) const;
  // The letters, the mask key in code-table mode, ";'" unless boot keys are
  // off, and extraCode.
  std::string validInputCharacters() const;

  // ---- Composition (composition.cpp) ----

  // Appends `text` (empty: a refresh), queries, applies the code-table
  // commit rules and shows the candidates and the marked text.
  // `temporaryBar`: the candidates go to the temporary lettered window.
  void appendInput(const std::string& text, bool temporaryBar);
  // Ends the composition without committing: the engine's cache, a refresh,
  // no selected text.
  void discardComposition();
  // The buffer as marked text.
  void markText();
  void setMarkedText(const std::string& text);
  // The window in use shows the candidates of `buffer`; `lettered`: in the
  // temporary window with letter labels. Without candidates nothing is
  // selected, and a commit takes the keys as typed.
  void showCandidates(const std::string& buffer, bool lettered);
  // Up to 100 characters before the caret (marked text left out).
  std::optional<std::string> clientTextBeforeCursor();
  int32_t textOrientationOfClient() const;
  // Moves the caret by sending arrow keys to the client.
  void moveCursorByArrowKeys(int n);

  // ---- Boot lines (boot_line.cpp) ----

  // An input key typed while the buffer begins with ";" or "'".
  bool processInputKey(const std::string& key);
  void runBootLine(const std::string& text, bool isPrefix);

  // ---- Commit (commit.cpp) ----

  // Commits the selected candidate (the typed keys when there are no
  // candidates or none is selected); nothing on an empty buffer.
  void commitCandidate() override;
  // For a key that ends the composition, whose own text must come after all
  // of it: commits the selected candidate followed by the keys it does not
  // cover, as typed (upper case with lockUpperCase). Nothing is learned from
  // a composition ended so with keys left over.
  void commitWholeComposition();
  // Highlights a page position, then commits.
  void chooseCandidate(int position);
  // Inserts text into the client in place of the marked text, converted for
  // output and with the automatic blank.
  void clientInsertText(const std::string& text);
  // Types `text` for `event`: where the key itself types exactly that
  // (nothing composed, no conversion or blank) the key goes on to the
  // program (false), which then sees its press and release as a keyboard's;
  // otherwise clientInsertText (true).
  bool typeForKey(const KeyEvent& event, const std::string& text);

  // ---- Keys that are not input ----

  // Punctuation (punctuation.cpp): whether the key became text.
  bool handlePunctuation(const KeyEvent& event);
  // The opening double quote (and the single one while boot keys are off)
  // becomes the closing one when a quote of its kind is open before the
  // caret (quoteCloses).
  void pairedQuote(std::string& text);
  // Whether a quote typed now closes the pair `open` ... `close`: by the
  // last of the two in the text before the caret when the client tells it;
  // otherwise by one flag, which starts anew (opening) when the field gains
  // the focus and when its text is empty. Records the answer in the flag.
  bool quoteCloses(std::string_view open, std::string_view close);
  // "《" and "「" opened inside their own kind become "〈" and "『"; a closing
  // bracket closes the inner kind first (autoNestedPunc).
  void nestedBracket(std::string& text);
  // A capital letter, by shiftLetterBufferStyle.
  bool handleShiftedLetter(const std::string& letter);

  // ---- Modes ----

  // English mode as the road sees it: the stored mode, or a password field.
  bool englishMode() const;
  void setEnglishMode(bool english) { englishMode_ = english; }
  // Commits as typed, flips the mode, remembers it with startingMode 2.
  void toggleEnglishMode();
  // "En" or "中" near the caret (switchEnChHint); the status item and the
  // touch bar show the mode.
  void showEnChHint();
  // "繁" near the caret while s2t is on, else "简"; the touch bar's script
  // button shows the same.
  void showS2tHint();

  // ---- Modifier taps (modifier_taps.cpp) ----

  // A modifier notification (modifier_tracker.h): on a tap, by the
  // settings, choose the second or third candidate, commit one character of
  // the highlighted word, or switch the mode. A long press, a press that
  // changed the selection, a combination and the same change heard from the
  // other source within 3 ms do not switch.
  void handleModifierTap(const Notification& notification);
  // Caps Lock commits the composition as typed.
  void handleCapsLockSwitch(const Notification& notification);
  // Commits the first (or last) character of the highlighted candidate.
  void commitCharacterOfWord(bool first);
  // How long the modifier has been held, in steps of 0.1 s.
  double timerCount() const { return timerTicks_ / 10.0; }
  // Whether the tap marked the key events' current hold as a combination.
  bool isCombo() const { return comboHold_ == keyHolds_; }

  // ---- State for the key rules ----

  bool activated() const { return activated_; }
  bool needEnComma() const { return needEnComma_; }
  // Kept only with autoHalfPuncAfterNumber.
  void setNeedEnComma(bool value);
  // A "." paged the window within the last 2 seconds.
  bool internetPointRecent() const;
  void setInternetPointRecent(bool recent);
  bool rightComma() const { return rightComma_; }
  void setRightComma(bool value) { rightComma_ = value; }
  RepeatingTimer& modifierTimer() { return timer_; }
  // Whether a refresh after a partial commit waits.
  bool refreshPending() const { return pendingOperation_.isPending(); }

  ControllerContext& context() const { return context_; }
  ZanvoIMEngine& engine() const { return *context_.engine; }
  candidates::CandidateBarHolder& window() const { return *context_.window; }
  const ConfigManager& config() const;
  const std::string& selectedCandidateText() const { return context_.state.selectedCandidateText; }
  void setSelectedCandidateText(std::string text) { context_.state.selectedCandidateText = std::move(text); }
  // The client's program name, or kNoProgramName.
  std::string programName() const;

  // Clients whose boot lines are inserted without reading their macros.
  static const std::set<std::string>& noMacroPrograms();

 private:
  bool isPasswordClient() const;
  // What clientInsertText inserts for `text`.
  std::string clientOutput(const std::string& text);
  // The client tells its text, and it is empty but for the selection.
  bool clientTextIsEmpty() const;
  void observeModifiers();
  // The candidate-window rules in use.
  WindowKeys& windowKeys() const;
  // A tap's decision, by the notification's name.
  void decideTap(const std::string& name);
  // Key road steps after the filters (key_road.cpp): a key down of an
  // active controller, then by its character or key code.
  bool keyDownRoad(const KeyEvent& event);
  bool handleCharacterKey(const KeyEvent& event, const std::string& character);
  // The rules of a key with a character (character_rules.cpp), in the
  // road's order: each decides (handled or passed) or gives none for the
  // next; a key none takes is appended.
  struct CharacterKey {
    const KeyEvent& event;
    const std::string& character;
    std::string buffer;  // as the key found it
    std::string first;   // its first character
    bool visible;        // the candidate window
    bool extra;          // the character is in extraCode
    bool keypadOnScreen;
  };
  CharacterKey characterKey(const KeyEvent& event, const std::string& character) const;
  std::optional<bool> addressTextKey(const CharacterKey& key);
  std::optional<bool> apostropheKey(const CharacterKey& key);
  std::optional<bool> calculatorKey(const CharacterKey& key);
  std::optional<bool> bootKeyChoosesKey(const CharacterKey& key);
  std::optional<bool> slashChoosesKey(const CharacterKey& key);
  std::optional<bool> halfWidthAfterDigitKey(const CharacterKey& key);
  std::optional<bool> addressPunctuationKey(const CharacterKey& key);
  std::optional<bool> maskKeyAlone(const CharacterKey& key);
  std::optional<bool> notInputKey(const CharacterKey& key);
  std::optional<bool> bootModeKey(const CharacterKey& key);
  bool appendCharacterKey(const CharacterKey& key);
  bool handleKeyCode(const KeyEvent& event);
  bool handleRemainingKey(const KeyEvent& event);
  // The road after the boot line's turn (keyDownRoad).
  bool roadKey(const KeyEvent& event);
  // The keys held behind the last boot line, on their road now; one the road
  // does not take reaches the client (its text, or the key).
  void releaseKeysAfterLine();
  void deleteBackward(const KeyEvent& event);
  // The number of buffer characters Option-Backspace removes.
  size_t unitToDelete() const;
  // Commit (commit.cpp): the selected candidate, and with `whole` the keys
  // it leaves as typed.
  void commitSelected(bool whole);
  // Whether a commit may go on while a notice stands in place of the
  // candidates (ZanvoIMEngine::showsNotice).
  bool mayCommitOverNotice(bool whole);
  // `keys` as a commit of the typed keys gives them.
  std::string typedKeys(const std::string& keys) const;
  // The selected text goes in and the rest of the buffer is shown again
  // kRefreshAfterCommit later.
  void insertPartialCommit();
  // The selected text goes in and the composition ends.
  void insertWholeCommit(bool zSpelled);
  void verifyCursorAfterCommit();
  // A key before the refresh of a partial commit: the rest is shown now,
  // unless another candidate was picked meanwhile.
  void showRestBeforeKey();
  // Code-table rules of the append (composition.cpp).
  void codeTablePushBeforeQuery(const CodeTableList& old, size_t newLength, bool zFlag);
  bool hasNoLongerCode(const std::string& buffer) const;

  ControllerContext& context_;

  // The commands of the last boot line (boot_line.cpp); caught up before
  // each key down.
  std::shared_ptr<BootLineRun> bootLine_;
  // Key downs typed while a command of the line was still under way.
  std::vector<KeyEvent> keysAfterLine_;
  bool activated_ = false;
  JobHandle pendingOperation_;
  bool englishMode_ = false;
  bool needEnComma_ = false;
  RepeatingTimer timer_;
  // Tenths of a second the modifier has been held.
  int timerTicks_ = 0;
  int64_t selectionCount_ = 0;
  std::string lastEventName_;
  int lastStatus_ = -1;
  int lastSource_ = 0;
  std::optional<MainQueue::TimePoint> lastTimestamp_;
  // Lone modifier presses each source reported since the activation, and
  // the tap's number of the hold in which only it heard a combination.
  uint64_t tapHolds_ = 0;
  uint64_t keyHolds_ = 0;
  std::optional<uint64_t> comboHold_;
  bool tapHolding_ = false;
  std::vector<ObserverToken> observers_;
  bool rightComma_ = false;
  // The open brackets.
  std::set<std::string> cachedPunc_;
  // None stands for the distant past.
  std::optional<MainQueue::TimePoint> internetPointTimeStamp_;
  bool fiveCodeDeduplicate_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_ZANVO_CONTROLLER_H_
