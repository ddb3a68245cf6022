// Commit: the selected candidate (or the typed keys) goes into the client,
// the engine learns it and keeps what it did not use up. clientInsertText
// is the one way every other text reaches the client.
//
// A notice shown in place of candidates (ZanvoIMEngine::showsNotice) is
// never committed: the letters stay, unless a key ends the composition,
// which takes them as typed.
//
// A key that ends the composition (punctuation, a key passed on) commits
// all of it before its own text: the candidate and the keys the candidate
// does not cover, as typed (commitWholeComposition); choosing (Space, a
// digit, a click) leaves those keys composed for the next choice.
//
// A partial commit inserts at once and shows the rest kRefreshAfterCommit
// later, so that the client has taken the insertion before new marked text
// arrives; a newer partial commit cancels the refresh that waits, and so do
// a whole commit (nothing is left to show; a key that ends the composition
// shows the rest first, to commit its candidate) and deactivation. A key
// that comes first shows the rest before it acts: a choice (Space, a digit)
// chooses among the rest's candidates, not the committed part's again.
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

// Programs that get no automatic blank (their editors space text themselves):
// JetBrains IDEs, by the Mac's identifiers and by their window class here.
bool refusesAutoBlank(std::string_view program) {
  return program.starts_with("com.jetbrains") || program.starts_with("jetbrains-");
}

// Where an insertion goes: the marked text, else the selection, else the
// client decides.
TextRange replacementRangeOf(const ImClient& client) {
  const TextRange marked = client.markedRange();
  if (marked.found() && marked.length > 0) return marked;
  const TextRange selected = client.selectedRange();
  if (selected.found() && selected.length > 0) return selected;
  return TextRange::none();
}

}  // namespace

void ZanvoController::commitCandidate() { commitSelected(false); }

void ZanvoController::commitWholeComposition() { commitSelected(true); }

void ZanvoController::commitSelected(bool whole) {
  ZanvoIMEngine& engine = this->engine();
  if (engine.inputBuffer().empty()) return;
  // A key ends the composition before the rest of a partial commit is shown
  // again: the highlight is still the committed part's. The rest's
  // candidates come first, as they would have on time.
  if (whole && pendingOperation_.isPending()) {
    pendingOperation_.cancel();
    verifyCursorAfterCommit();
  }
  if (!mayCommitOverNotice(whole)) return;
  const bool zSpelled = engine.isZFullSpellBuffer();
  const std::string typed = engine.inputBuffer();
  if (selectedCandidateText().empty()) {
    // Nothing is highlighted (the keys have no candidate): they go as
    // typed, and teach nothing.
    setSelectedCandidateText(typedKeys(typed));
    engine.cleanCache();
    insertWholeCommit(zSpelled);
    internetPointTimeStamp_.reset();
    return;
  }

  const std::string rest = engine.acceptCandidate(selectedCandidateText());
  // Nothing was offered: the keys as typed.
  const bool asTyped = !window().isVisible() && engine.candidates().empty();
  if (asTyped) setSelectedCandidateText(typed);

  if (rest.empty()) {
    insertWholeCommit(zSpelled);
  } else if (whole) {
    // The key that ends the composition types after all of it: the keys the
    // candidate left go with it as typed, and teach nothing.
    if (!asTyped) context_.state.selectedCandidateText += typedKeys(rest);
    engine.cleanCache();
    insertWholeCommit(false);
  } else {
    insertPartialCommit();
  }
  internetPointTimeStamp_.reset();
}

bool ZanvoController::mayCommitOverNotice(bool whole) {
  // A notice in place of candidates (the waiting text) is no text to type:
  // the letters stay in the composition. Only the keys as typed
  // (commitComposition, a mode switch) still go. A notice that is no longer
  // due gives way to the candidates, shown before anything is committed.
  ZanvoIMEngine& engine = this->engine();
  if (!engine.showsNotice() || asciiLower(selectedCandidateText()) == asciiLower(engine.inputBuffer())) return true;
  if (!engine.noticeDue()) appendInput("", false);
  if (!whole) return false;
  // A key that ends the composition types after it, and does not wait: the
  // candidate shown now, else the letters as typed.
  if (engine.showsNotice()) setSelectedCandidateText(typedKeys(engine.inputBuffer()));
  return true;
}

std::string ZanvoController::typedKeys(const std::string& keys) const {
  return config().lockUpperCase() ? asciiUpper(keys) : keys;
}

void ZanvoController::insertPartialCommit() {
  const std::string& selected = selectedCandidateText();
  engine().setLastCommittedText(selected);
  pendingOperation_.cancel();
  if (ImClient* c = client()) {
    c->setMarkedText("", TextRange{0, 0}, TextRange::none());
    c->insertText(engine().convertOutputScript(selected), TextRange::none());
  }
  pendingOperation_ = mainQueue().postAfter(kRefreshAfterCommit, [weak = weakSelf<ZanvoController>()] {
    if (auto self = weak.lock()) self->verifyCursorAfterCommit();
  });
}

void ZanvoController::insertWholeCommit(bool zSpelled) {
  // The composition ends here: a refresh of its rest would show it again.
  pendingOperation_.cancel();
  std::string& selected = context_.state.selectedCandidateText;
  if (zSpelled && !config().zGoScreen() && selected.starts_with('z')) selected.erase(0, 1);
  const std::string text = composedString();
  engine().setLastCommittedText(text);
  clientInsertText(text);
  window().hide();
  setSelectedCandidateText("");
}

void ZanvoController::showRestBeforeKey() {
  // A candidate the typist picked meanwhile stays picked.
  if (!pendingOperation_.isPending() || selectedCandidateText() != engine().lastCommittedText()) return;
  pendingOperation_.cancel();
  verifyCursorAfterCommit();
}

void ZanvoController::verifyCursorAfterCommit() {
  markText();
  showCandidates(engine().inputBuffer(), false);
}

void ZanvoController::chooseCandidate(int position) {
  window().selectCandidate(position);
  commitCandidate();
}

std::string ZanvoController::clientOutput(const std::string& text) {
  std::string out = engine().convertOutputScript(text);
  const ImClient* c = client();
  if (!c) return out;
  const std::string program = c->programName();
  if (config().autoBlank() && !program.empty() && !refusesAutoBlank(program)) {
    const std::optional<std::string> before = clientTextBeforeCursor();
    const std::string_view first = firstCharacter(out);
    const std::string_view last = before ? lastCharacter(*before) : std::string_view();
    if (!last.empty() && ((isCjkCharacter(first) && !isLatinCharacter(first) && isLatinCharacter(last)) ||
                          (isLatinCharacter(first) && !isCjkCharacter(first) && isCjkCharacter(last)))) {
      out.insert(0, " ");
    }
  }
  return out;
}

void ZanvoController::clientInsertText(const std::string& text) {
  if (text.empty()) {
    setMarkedText("");
    return;
  }
  ImClient* c = client();
  if (!c) return;
  c->insertText(clientOutput(text), replacementRangeOf(*c));
}

bool ZanvoController::typeForKey(const KeyEvent& event, const std::string& text) {
  ImClient* c = client();
  if (!c || text.empty()) {
    clientInsertText(text);
    return true;
  }
  const std::string out = clientOutput(text);
  const TextRange marked = c->markedRange();
  const bool composed = !engine().inputBuffer().empty() || (marked.found() && marked.length > 0);
  if (!composed && event.characters() == text && out == text) return false;
  c->insertText(out, replacementRangeOf(*c));
  return true;
}

}  // namespace zanvo
