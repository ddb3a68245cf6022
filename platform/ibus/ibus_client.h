// IBusClient: one IBus input context as the controllers see it (an
// ImClient). Its engine handler (ibus_engine_handler.h) makes it when the
// context first gets our engine, hands it the context's reports and says
// when the engine is attached to it; what the controller does reaches the
// context as the engine's signals, and only while attached (IBus moves one
// engine between contexts; a signal sent later would reach another one).
//
//   setMarkedText     update-preedit-text (characters, underlined), the
//                     context to clear it when it ends the composition
//   setTypedMarkedText   the same, the context to commit it then (GTK's
//                     module does, or the daemon for modules that do not)
//   insertText        commit-text (after clearing the preedit)
//   sendKey           forward-key-event (KeyMapper::toNative); a key down
//                     is pending (sentKeysPending) where the module queues
//                     passed keys, until the context resets us: GTK's text
//                     fields reset the input method once a key has moved
//                     their caret, after it has (sentKeysReported)
//   deleteAroundCaret delete-surrounding-text
//   caretRect         the reported cursor location, flipped to y-up; the
//                     (0, 0) of a context that knows none stays (0, 0)
//   isPassword        content purpose password or PIN
//
// Where the module queues passed keys and reports the context's text, the
// commits, deletions and keys sent after a key passed back that types text
// wait until the context has typed it (PassedKeyOrder); where it reports
// only its caret, those after a caret key wait until the caret has moved
// more than our own signals moved it (the limit at most); a key passed while
// they wait is sent after them instead (passKey), and where only the caret
// is reported, what follows a key so sent that types waits for it as for a
// caret key. When the engine leaves the context meanwhile, they wait until
// it serves the context again.
//
// Text model. IBus counts characters; ImClient counts UTF-16 units. The
// client keeps the surrounding text the context last reported, with the
// preedit in place of the selection, and applies its own commits and
// deletions at once, so that reads right after a commit see it before the
// context's next report. Without a report, textInRange() answers nothing.
//
// Thread-safety: main thread only (the GLib main context, run by the Qt
// event loop).
#ifndef ZANVO_PLATFORM_IBUS_IBUS_CLIENT_H_
#define ZANVO_PLATFORM_IBUS_IBUS_CLIENT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ibus/lookup_table.h"
#include "platform/ibus/passed_key_order.h"
#include "platform/imhost/im_client.h"

struct _IBusEngine;
struct _IBusPropList;
struct _IBusProperty;

namespace zanvo::ibus {

class IBusServer;

class IBusClient final : public ImClient {
 public:
  // The context at `contextPath`, served by `engine` (not owned).
  IBusClient(IBusServer& server, _IBusEngine* engine, std::string contextPath);
  ~IBusClient() override;
  IBusClient(const IBusClient&) = delete;
  IBusClient& operator=(const IBusClient&) = delete;

  // The program name a focus-in id gives ("gtk3-im:NAME" or "gtk4-im:NAME"
  // give NAME); empty for any other id.
  static std::string programNameFromFocusId(const std::string& clientId);
  // Whether the module of a focus-in id commits whatever preedit it shows
  // before it resets the engine or moves the focus on (Qt's,
  // "QIBusInputContext"): the daemon must not commit it too.
  static bool commitsItsOwnPreedit(const std::string& clientId);
  // Whether the module of a focus-in id may put a key the engine passes
  // back or forwards at the end of its program's event queue, behind the
  // keys already typed, while it applies commits at once (GTK 3's, which
  // asks the engine asynchronously): a later commit can overtake such a
  // key. Every module but Qt's, which hands such keys on at once; a context
  // the daemon gave the engine without an id counts as one that may.
  static bool queuesPassedKeys(const std::string& clientId);
  // Whether a key moves the caret or the selection and changes no text (a
  // caret key, Control+A).
  static bool movesCaretOnly(uint32_t keysym, uint32_t state);
  // Whether a key that types no character changes the text before the
  // caret wherever it acts, the caret with it (BackSpace, paste, cut).
  static bool editsText(uint32_t keysym, uint32_t state);
  // Whether such a key, or one that may change nothing in a one-line field
  // (Return, undo and redo), edits at the caret and moves it as it acts.
  // Delete is neither: it leaves the caret where it was.
  static bool editsAtCaret(uint32_t keysym, uint32_t state);
  // What a key types: its character when printable and without a modifier
  // that makes it a command (Shift, Caps Lock, Num Lock and AltGr still
  // type); else nothing.
  static std::string typedText(const NativeKey& key);

  const std::string& contextPath() const { return contextPath_; }
  // Whether the engine serves this context now.
  bool attached() const { return attached_; }
  void setAttached(bool attached);

  // ---- The context's reports ----

  void setProgramName(std::string name) { programName_ = std::move(name); }
  // Whether the rectangle differs from the last one reported.
  bool setCursorLocation(int x, int y, int w, int h);
  void setSurroundingText(const std::string& text, uint32_t cursorChars, uint32_t anchorChars);
  // Whether the context reports its text (the daemon passes its reports
  // on), and has done so since the engine was last attached to it.
  bool reportsText() const;
  bool reportedSinceAttached() const { return reportedSinceAttached_; }
  // Whether, since the engine was last attached, a key went back to the
  // context or the engine changed its text (committed, deleted, sent a
  // key): a report may not show that yet.
  bool changedSinceAttached() const { return changedSinceAttached_; }
  void keyPassedBack() { changedSinceAttached_ = true; }
  void setContentType(uint32_t purpose, uint32_t hints);
  void setCapabilities(uint32_t capabilities) { capabilities_ = capabilities; }
  void setCommitsItsOwnPreedit(bool commits) { commitsOwnPreedit_ = commits; }
  void setQueuesPassedKeys(bool queues) { queuesPassedKeys_ = queues; }
  bool queuesPassedKeys() const { return queuesPassedKeys_; }
  // The engine passes back a key its controller did not take (`text`: what
  // it types, if anything). Answers whether the client sends it itself,
  // after signals that wait (the key must not overtake them); the key's
  // release goes the same way.
  bool passKey(uint32_t keysym, uint32_t keycode, uint32_t state, const std::string& text);
  // The context reset us: it has acted on the keys it queued before.
  // Answers whether keys sent were pending until now.
  bool sentKeysReported();
  uint32_t capabilities() const { return capabilities_; }
  // Tells the context, once while attached, that the engine reads its
  // surrounding text: it reports it now and whenever it changes. The
  // request reaches only the context the engine serves, and a context
  // forgets it when an engine is enabled on it, so it is asked again at
  // each attachment.
  void askForSurroundingText();

  // ---- The context ends the composition ----

  // Whether the context keeps the preedit shown now as its text when it
  // resets us (GTK's module after a click in its text, Qt's as the focus
  // moves to another of its fields, the daemon for a commit-mode preedit)
  // or loses the focus (Qt's module then drops it).
  bool keepsPreeditOnReset() const;
  // Whether a reset with a composition shown comes from the field acting
  // on a key passed before it (GTK's fields reset us as such a key moves
  // their caret, over the next character or into a completion) or on a
  // commit of ours it has not reported yet (GTK's text view deletes a
  // character for each in overwrite mode), or, for a typed composition the
  // context did not keep, from any editing of its own: the composition
  // goes on, shown again (showPreeditAgain) where the daemon cleared it.
  bool resetActsOnPassedKey() const;
  // After the reset: a key passed that moves the caret has acted.
  void resetCame();
  // A key press came from the context: a reset after it is not a passed
  // key's.
  void keyEventCame() { resetMayFollowKey_ = false; }
  void showPreeditAgain();
  bool keepsPreeditOnFocusOut() const;
  // Whether a preedit is shown.
  bool composing() const { return !preedit_.empty(); }
  // The program ends with the engine here: runs `end` (the controller's
  // commitComposition) for a preedit the context would keep at a focus
  // change, then sends what waits behind passed keys now. Answers what
  // `end` committed; `reachesContext` false: nothing is sent (the daemon
  // has gone).
  std::string endComposition(const std::function<void()>& end, bool reachesContext = true);
  // Runs `end` (the controller's commitComposition) for a composition the
  // context has kept: the commit does not reach the context a second time.
  void endKeptComposition(const std::function<void()>& end);
  // What the last endKeptComposition committed.
  const std::string& keptText() const { return keptText_; }
  // While set, what the controller commits is added to `into` too.
  void noteCommits(std::string* into) { endedText_ = into; }
  // The context's text before the composition (or the caret), as it last
  // reported it; none when it reports no text or its report has the
  // composition typed already.
  std::optional<std::string> textBeforeComposition() const;
  // Commits `text` at the caret for a composition handed over from an
  // instance that ended (composition_hand_over.h), before the composition
  // shown (Qt's module focuses in, and so reports its text, only as the
  // first key comes).
  void commitHandedOver(const std::string& text);

  // ---- A composition the context may not have kept ----
  //
  // The daemon gives the engine to another context as soon as that one
  // focuses in; when it does so before this context has focused out (two
  // programs' focus calls racing), IBus 1.5.27 clears this context's
  // preedit without committing it, and whether the module kept it depends
  // on which it handled first, the clear or its own focus-out. Nothing the
  // engine sends reaches the context until it has the engine again.

  // The composition last ended by endKeptComposition may not be in the
  // context: it is owed until the context next reports its text while
  // attached. Nothing when none was ended since the last call of either,
  // or when the context's report before the end had it typed.
  void oweKeptComposition();
  void forgetKeptComposition() { lastKept_.reset(); }
  // Names the context the client was made for without a name (the daemon
  // gives a new engine a plain focus-in), once a call names it.
  void setContextPath(std::string path) { contextPath_ = std::move(path); }

  // ---- To the panel (lookup table) and the properties ----

  void showLookupTable(const LookupTable& table);
  void hideLookupTable();
  bool lookupTableShown() const { return lookupTableShown_; }
  // A line above the table (the typed keys), or alone (the mode hint).
  void showAuxiliaryText(const std::string& text);
  void hideAuxiliaryText();
  // The line shown; none while hidden.
  const std::optional<std::string>& auxiliaryText() const { return auxiliary_; }
  void registerProperties(_IBusPropList* properties);
  void updateProperty(_IBusProperty* property);

  // ---- ImClient ----

  std::string programName() const override { return programName_; }
  bool isPassword() const override { return password_; }
  void setMarkedText(const std::string& text, TextRange selection, TextRange replacement) override;
  void setTypedMarkedText(const std::string& text) override;
  void insertText(const std::string& text, TextRange replacement) override;
  TextRange selectedRange() const override;
  TextRange markedRange() const override;
  std::optional<std::string> textInRange(TextRange range) const override;
  std::optional<CaretRect> caretRect() const override;
  void sendKey(const KeyEvent& event) override;
  bool sentKeysPending() const override { return sentKeysPending_; }
  void deleteAroundCaret(int64_t before, int64_t after) override;

 private:
  int64_t selectionStart() const;
  int64_t selectionEnd() const;
  // The engine, while it serves this context; else null.
  _IBusEngine* live() const { return attached_ && !silent_ ? engine_ : nullptr; }
  void showPreedit(const std::string& text, TextRange selection, bool typed);
  // Not every field reports its selection as it changes (GTK's entries
  // never tell the anchor; Qt's line edit does not report one that ends):
  // until the next report, the text follows the passed keys that select
  // all (Control+A) or end a selection (a caret key without Shift).
  void followSelectionKey(uint32_t keysym, uint32_t state);
  // Whether keys passed back are waited for (passedKeys_).
  bool tracksPassedKeys() const;
  // Whether they are, and only the caret the context reports shows them
  // (it reports no text).
  bool tracksPassedKeysByCaret() const;
  // Sends a signal to the context through the passed keys' order.
  void send(PassedKeyOrder::Signal signal);
  // Settles the debt with the context's reported text.
  void settleOwed(const std::string& text);
  // Commits `text`, which is not in the context, at the caret.
  void commitMissing(const std::string& text);
  // What a commit of `units` does to the context's text.
  static std::function<void(PassedKeyOrder::TextState&)> commitEffect(std::u16string units);
  // The context's text as it is after a commit of `units` at the caret.
  void applyCommit(const std::u16string& units, int64_t start, int64_t end);

  IBusServer& server_;
  _IBusEngine* engine_;
  std::string contextPath_;
  bool attached_ = false;
  std::string programName_;
  bool password_ = false;
  uint32_t capabilities_ = 0;
  std::optional<CaretRect> caret_;  // as the context reported it, y down
  // The context has reported where its caret is (not the (0, 0) of one
  // that knows none).
  bool caretReported_ = false;

  // The surrounding text, its caret and anchor (UTF-16), and the preedit
  // shown in place of the selection.
  std::optional<std::u16string> surrounding_;
  int64_t cursor_ = 0;
  int64_t anchor_ = 0;
  std::u16string preedit_;
  int64_t preeditCursor_ = 0;
  // The preedit was sent for the context to commit when it ends the
  // composition.
  bool preeditTyped_ = false;
  // The context's last report, since the preedit was last shown, has it
  // typed before the caret (the module committed it).
  bool preeditInText_ = false;
  // A report showed a key passed before the composition arrive, and no key
  // press came since.
  bool resetMayFollowKey_ = false;
  bool commitsOwnPreedit_ = false;
  bool queuesPassedKeys_ = true;
  bool sentKeysPending_ = false;
  PassedKeyOrder passedKeys_;
  // Key codes whose press passKey sent: their releases follow it.
  std::vector<uint32_t> sentPresses_;
  // In endKeptComposition, and what the controller committed there.
  bool keptComposition_ = false;
  std::string keptText_;
  // Where what the controller commits is noted (noteCommits).
  std::string* endedText_ = nullptr;
  // Nothing reaches the context (the daemon has gone).
  bool silent_ = false;
  // A composition ended by endKeptComposition: its text, and the
  // context's text (as last reported) without it.
  struct Kept {
    std::string text;
    std::u16string without;
  };
  std::optional<Kept> lastKept_;
  // The kept composition the context may have lost, settled by the first
  // report of its text while attached (settleOwed): still its text
  // without it, the composition is committed; any other, it is dropped.
  std::optional<Kept> owed_;

  bool surroundingAsked_ = false;
  bool reportedSinceAttached_ = false;
  bool changedSinceAttached_ = false;
  bool lookupTableShown_ = false;
  std::optional<std::string> auxiliary_;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_IBUS_CLIENT_H_
