// Composition: input reaches the buffer, the candidates are queried and
// shown, and the buffer is shown as marked text by the display position.
//
// The code-table rules of the append, by fourCode (code-table mode only):
//   1  a code of codeLength keys with exactly one candidate commits it; with
//      emptyClean a code of codeLength keys without candidates is dropped
//   2  the key after codeLength keys commits the first candidate first
//   3  a key that leaves no candidate commits the previous first candidate
//      and starts a new code with the key
//   4  as 3, and a lone candidate that no longer code extends commits at once
// A buffer that begins with "z" under zFullSpell is exempt from all of them.
#include <algorithm>

#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/inputstrategy/four_code.h"

namespace zanvo {
namespace {

constexpr int32_t kPositionNone = 0;
constexpr int32_t kPositionWindow = 1;
constexpr int32_t kPositionInline = 2;
// Marked text longer than this is not left out of the text before the caret.
constexpr int64_t kMarkedLengthLimit = 100;
constexpr int64_t kTextBeforeLimit = 100;

bool isEnglish(const CodeTablePtr& candidate) { return candidate->from.contains(FromType::ENGLISH); }

}  // namespace

void ZanvoController::appendInput(const std::string& text, bool temporaryBar) {
  const ConfigManager& config = this->config();
  ZanvoIMEngine& engine = this->engine();
  context_.state.clientTextOrientation = textOrientationOfClient();

  const CodeTableList old = engine.candidates();
  const bool zFlag = engine.inputBuffer().starts_with('z') && config.zFullSpell();
  const size_t newLength = characterCount(engine.inputBuffer()) + characterCount(text);
  const bool codeTable = config.isCodeTableModeOn();
  const int32_t fourCode = config.fourCode();
  const size_t codeLength = static_cast<size_t>(std::max(config.codeLength(), 0));

  if (codeTable && (fourCode == 1 || fourCode == 2) && newLength == codeLength + 1 && !zFlag) {
    if (fiveCodeDeduplicate_) {
      fiveCodeDeduplicate_ = false;
    } else if (!old.empty() && !old.front()->code.empty() && !isEnglish(old.front())) {
      fiveCodeDeduplicate_ = true;
      commitCandidate();
      engine.queryCandidates("");
    } else if (config.emptyClean()) {
      fiveCodeDeduplicate_ = true;
      engine.cleanCache();
      appendInput("", false);
    }
  } else {
    fiveCodeDeduplicate_ = false;
  }

  std::string buffer = engine.queryCandidates(text);

  if (codeTable && (fourCode == 3 || fourCode == 4) && engine.candidates().empty() && !old.empty() &&
      !isEnglish(old.front()) && characterCount(buffer) > 1 && !zFlag) {
    commitCandidate();
    buffer = engine.queryCandidates(text);
  }

  showCandidates(buffer, temporaryBar);

  // A notice in place of candidates is never committed by itself.
  if (codeTable && fourCode == 4 && !engine.showsNotice()) {
    const CodeTableList& list = engine.candidates();
    if (list.size() == 1 && !isEnglish(list.front()) && !buffer.empty() && !zFlag && hasNoLongerCode(buffer)) {
      commitCandidate();
      engine.cleanCache();
      buffer.clear();
    }
  }
  if (codeTable && fourCode == 1 && !engine.showsNotice()) {
    const CodeTableList& list = engine.candidates();
    if (characterCount(buffer) == codeLength && list.size() == 1 && !isEnglish(list.front()) && !zFlag) {
      commitCandidate();
      return;
    }
    if (config.emptyClean() && characterCount(engine.inputBuffer()) == codeLength && !zFlag && list.empty()) {
      engine.cleanCache();
    }
  }

  markText();
  if (engine.inputBuffer().empty()) {
    window().hide();
    setSelectedCandidateText("");
  }
}

bool ZanvoController::hasNoLongerCode(const std::string& buffer) const {
  // "_" stands for one more key of any kind.
  FourCode lookup(engine().configManager(), KeyboardLayout::Qwerty);
  return lookup.getCandidates(buffer + "_", true).empty();
}

void ZanvoController::discardComposition() {
  engine().cleanCache();
  appendInput("", false);
  setSelectedCandidateText("");
}

// ---- Marked text ----

void ZanvoController::markText() { setMarkedText(engine().displayBuffer()); }

void ZanvoController::showCandidates(const std::string& buffer, bool lettered) {
  candidates::CandidateBarHolder& window = this->window();
  window.setAlphaIndex(lettered);
  window.setTemporaryVerticalBar();
  window.showCandidates(client(), QString::fromStdString(buffer), lettered);
  // Without candidates the window highlights nothing; the highlight of the
  // keys before is no choice for these.
  if (engine().candidates().empty()) setSelectedCandidateText("");
}

void ZanvoController::setMarkedText(const std::string& text) {
  const ConfigManager& config = this->config();
  const candidates::CandidateContext* windows = context_.windowContext;
  if (config.voiceOverHideBuffer() && windows && windows->screenReader && windows->screenReader->isEnabled()) return;
  const int32_t position = config.bufferDisplayPosition();
  if (position == kPositionNone) return;
  ImClient* c = client();
  if (!c) return;
  const std::string display = config.lockUpperCase() ? asciiUpper(text) : text;
  if (position == kPositionInline) {
    // Shown as typed: what commitComposition inserts, so a client that ends
    // the composition itself may keep it.
    if (!text.empty() && text == engine().inputBuffer()) {
      c->setTypedMarkedText(display);
    } else {
      c->setMarkedText(display, TextRange::none(), TextRange::none());
    }
  } else if (position == kPositionWindow) {
    if (text.empty()) {
      c->setMarkedText("", TextRange::none(), TextRange::none());
      return;
    }
    showCandidates(display, false);
    c->setMarkedText("_", TextRange::none(), TextRange::none());
  }
  // Any other position shows the buffer as the first candidate.
}

// ---- Reading the client ----

std::optional<std::string> ZanvoController::clientTextBeforeCursor() {
  ImClient* c = client();
  if (!c) return std::nullopt;
  setMarkedText("");
  std::optional<std::string> text;
  const TextRange marked = c->markedRange();
  const int64_t markedLength = marked.found() && marked.length < kMarkedLengthLimit ? marked.length : 0;
  const TextRange selection = c->selectedRange();
  if (selection.found()) {
    const int64_t end = std::max<int64_t>(selection.location - markedLength, 0);
    const int64_t start = end <= kTextBeforeLimit ? 0 : end - kTextBeforeLimit;
    text = c->textInRange(TextRange{start, end - start});
  }
  markText();
  return text;
}

int32_t ZanvoController::textOrientationOfClient() const {
  const ImClient* c = client();
  return c ? c->textOrientation().value_or(1) : 1;
}

void ZanvoController::moveCursorByArrowKeys(int n) {
  ImClient* c = client();
  if (!c || n == 0) return;
  const uint16_t code = n > 0 ? KeyCode::kRightArrow : KeyCode::kLeftArrow;
  for (int i = 0; i < std::abs(n); ++i) {
    c->sendKey(KeyEvent::keyDown(code));
    c->sendKey(KeyEvent::keyUp(code));
  }
}

}  // namespace zanvo
