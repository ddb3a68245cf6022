#include "platform/ibus/ibus_client.h"

#include <ibus.h>

#include <algorithm>

#include "platform/ibus/ibus_server.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo::ibus {
namespace {

// Modifiers besides Control and Shift: a key with one is no editing or
// caret key in a text field.
constexpr uint32_t kOtherCommands = IBUS_MOD1_MASK | IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_HYPER_MASK | IBUS_META_MASK;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// UTF-16 units of the first `chars` characters of `text` from `from`.
int64_t unitsIn(const std::u16string& text, int64_t from, int64_t chars) {
  int64_t at = std::clamp<int64_t>(from, 0, static_cast<int64_t>(text.size()));
  const int64_t start = at;
  for (int64_t n = 0; n < chars && at < static_cast<int64_t>(text.size()); ++n) {
    at += isHighSurrogate(text[at]) && at + 1 < static_cast<int64_t>(text.size()) ? 2 : 1;
  }
  return at - start;
}

// Characters in the `units` UTF-16 units of `text` from `from`.
int64_t charsIn(const std::u16string& text, int64_t from, int64_t units) {
  const int64_t size = static_cast<int64_t>(text.size());
  int64_t at = std::clamp<int64_t>(from, 0, size);
  const int64_t end = std::clamp<int64_t>(from + units, at, size);
  int64_t chars = 0;
  while (at < end) {
    at += isHighSurrogate(text[at]) && at + 1 < size ? 2 : 1;
    ++chars;
  }
  return chars;
}

std::string utf8Of(char32_t c) {
  gchar buffer[8] = {};
  const gint length = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
  return std::string(buffer, static_cast<size_t>(length));
}

IBusText* preeditText(const std::string& utf8, guint length) {
  IBusText* text = ibus_text_new_from_string(utf8.c_str());
  if (length > 0) ibus_text_append_attribute(text, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0, length);
  return text;
}

}  // namespace

IBusClient::IBusClient(IBusServer& server, IBusEngine* engine, std::string contextPath)
    : server_(server),
      engine_(engine),
      contextPath_(std::move(contextPath)),
      passedKeys_(server.options().passedKeyLimit) {}

IBusClient::~IBusClient() = default;

std::string IBusClient::programNameFromFocusId(const std::string& clientId) {
  for (const char* prefix : {"gtk3-im:", "gtk4-im:"}) {
    const std::string p = prefix;
    if (clientId.size() > p.size() && clientId.compare(0, p.size(), p) == 0) return clientId.substr(p.size());
  }
  return {};
}

bool IBusClient::commitsItsOwnPreedit(const std::string& clientId) { return clientId == "QIBusInputContext"; }

bool IBusClient::queuesPassedKeys(const std::string& clientId) { return clientId != "QIBusInputContext"; }

std::string IBusClient::typedText(const NativeKey& key) {
  constexpr uint32_t kCommandModifiers = IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_MOD4_MASK | IBUS_SUPER_MASK |
                                         IBUS_HYPER_MASK | IBUS_META_MASK;
  if (!key.unicode || (key.xState & kCommandModifiers) != 0) return {};
  const char32_t c = *key.unicode;
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return {};
  return utf8Of(c);
}

bool IBusClient::passKey(uint32_t keysym, uint32_t keycode, uint32_t state, const std::string& text) {
  const auto forward = [this, keysym, keycode, state] {
    if (IBusEngine* engine = live()) ibus_engine_forward_key_event(engine, keysym, keycode, state);
  };
  if ((state & IBUS_RELEASE_MASK) != 0) {
    const auto press = std::find(sentPresses_.begin(), sentPresses_.end(), keycode);
    if (press == sentPresses_.end()) return false;
    sentPresses_.erase(press);
    send({forward, true, {}, nullptr, false, false});
    return true;
  }
  followSelectionKey(keysym, state);
  // Where only the caret shows what the field did, only a key that moves
  // it and types nothing is waited for: chromium types the others in
  // their order, and waiting put them behind later words (but for one we
  // send ourselves, below). Editing keys act after a later commit as caret
  // keys do (BackSpace then a comma deleted the comma); each moves the
  // caret as it acts. Where the text is
  // reported, only those that change it always are waited for: Return in
  // an entry or undo in GTK 3 changes nothing and would hold what follows
  // the whole limit.
  const bool byCaret = tracksPassedKeysByCaret();
  const std::u16string typed = tracksPassedKeys() && !byCaret ? utf8ToUtf16(text) : std::u16string();
  const bool movesCaret =
      text.empty() && tracksPassedKeys() &&
      (movesCaretOnly(keysym, state) || (byCaret ? editsAtCaret(keysym, state) : editsText(keysym, state)));
  if (passedKeys_.holding()) {
    sentPresses_.push_back(keycode);
    // Sent by us, a key that types reaches chromium behind a commit sent
    // after it (a digit after the next word): there it is on its way until
    // the caret moves as it types. Any other key sent moves no caret (Shift,
    // Delete), and a report is not taken as its.
    send({forward, true, typed, nullptr, movesCaret || (byCaret && !text.empty()), false});
    return true;
  }
  if (movesCaret) {
    passedKeys_.caretKeyPassed();
  } else {
    passedKeys_.keyPassed(typed);
  }
  return false;
}

bool IBusClient::movesCaretOnly(uint32_t keysym, uint32_t state) {
  if ((state & kOtherCommands) != 0) return false;
  if ((state & IBUS_CONTROL_MASK) != 0 && (keysym == IBUS_a || keysym == IBUS_A)) return true;
  switch (keysym) {
    case IBUS_Home:
    case IBUS_KP_Home:
    case IBUS_End:
    case IBUS_KP_End:
    case IBUS_Left:
    case IBUS_KP_Left:
    case IBUS_Right:
    case IBUS_KP_Right:
    case IBUS_Up:
    case IBUS_KP_Up:
    case IBUS_Down:
    case IBUS_KP_Down:
    case IBUS_Page_Up:
    case IBUS_KP_Page_Up:
    case IBUS_Page_Down:
    case IBUS_KP_Page_Down:
      return true;
    default:
      return false;
  }
}

bool IBusClient::editsText(uint32_t keysym, uint32_t state) {
  if ((state & kOtherCommands) != 0) return false;
  const bool control = (state & IBUS_CONTROL_MASK) != 0;
  switch (keysym) {
    case IBUS_BackSpace:
      return true;
    case IBUS_Insert:
    case IBUS_KP_Insert:
      return (state & IBUS_SHIFT_MASK) != 0 && !control;
    case IBUS_v:
    case IBUS_V:
    case IBUS_x:
    case IBUS_X:
      return control;
    default:
      return false;
  }
}

bool IBusClient::editsAtCaret(uint32_t keysym, uint32_t state) {
  if (editsText(keysym, state)) return true;
  if ((state & kOtherCommands) != 0) return false;
  switch (keysym) {
    case IBUS_Return:
    case IBUS_KP_Enter:
      return true;
    case IBUS_z:
    case IBUS_Z:
    case IBUS_y:
    case IBUS_Y:
      return (state & IBUS_CONTROL_MASK) != 0;
    default:
      return false;
  }
}

void IBusClient::followSelectionKey(uint32_t keysym, uint32_t state) {
  if (!surrounding_) return;
  if ((state & kOtherCommands) != 0) return;
  const int64_t size = static_cast<int64_t>(surrounding_->size());
  if ((state & IBUS_CONTROL_MASK) != 0) {
    if (keysym == IBUS_a || keysym == IBUS_A) {
      anchor_ = 0;
      cursor_ = size;
    }
    return;
  }
  // A caret key without Shift ends the selection.
  if (cursor_ == anchor_ || (state & IBUS_SHIFT_MASK) != 0) return;
  int64_t at = 0;
  switch (keysym) {
    case IBUS_Home:
    case IBUS_KP_Home:
      at = 0;
      break;
    case IBUS_End:
    case IBUS_KP_End:
      at = size;
      break;
    case IBUS_Left:
    case IBUS_KP_Left:
    case IBUS_Up:
    case IBUS_KP_Up:
      at = selectionStart();
      break;
    case IBUS_Right:
    case IBUS_KP_Right:
    case IBUS_Down:
    case IBUS_KP_Down:
      at = selectionEnd();
      break;
    default:
      return;
  }
  cursor_ = anchor_ = at;
}

bool IBusClient::tracksPassedKeys() const {
  // The module types a passed key and reports its text at once; a context
  // that does not report could never show it arrived.
  return queuesPassedKeys_ && !password_ && (reportsText() || caretReported_);
}

bool IBusClient::tracksPassedKeysByCaret() const {
  // GTK's module drops the capability where its program answers no request
  // for the text (chromium's fields); the caret it reports still moves as
  // a passed key acts.
  return queuesPassedKeys_ && !password_ && !reportsText() && caretReported_;
}

void IBusClient::send(PassedKeyOrder::Signal signal) { passedKeys_.send(std::move(signal)); }

bool IBusClient::sentKeysReported() {
  const bool pending = sentKeysPending_;
  sentKeysPending_ = false;
  return pending;
}

// ---- The context's reports ----

bool IBusClient::setCursorLocation(int x, int y, int w, int h) {
  const CaretRect caret{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
  if (caret_ == caret) return false;
  caret_ = caret;
  if (!caret.atOrigin()) caretReported_ = true;
  if (tracksPassedKeysByCaret()) passedKeys_.caretReported();
  return true;
}

void IBusClient::setSurroundingText(const std::string& text, uint32_t cursorChars, uint32_t anchorChars) {
  std::u16string units = utf8ToUtf16(text);
  cursor_ = unitsIn(units, 0, cursorChars);
  anchor_ = unitsIn(units, 0, anchorChars);
  surrounding_ = std::move(units);
  preeditInText_ = !preedit_.empty() && cursor_ >= static_cast<int64_t>(preedit_.size()) &&
                   std::u16string_view(*surrounding_).substr(0, static_cast<size_t>(cursor_)).ends_with(preedit_);
  const size_t onTheirWay = passedKeys_.keysOnTheirWay();
  passedKeys_.report(*surrounding_, cursor_, anchor_);
  // The field acts on a key in one go: what it does with it (a completion
  // that resets us) comes before the next key.
  if (!preedit_.empty() && passedKeys_.keysOnTheirWay() < onTheirWay) resetMayFollowKey_ = true;
  if (attached_) reportedSinceAttached_ = true;
  if (owed_ && attached_) settleOwed(text);
}

bool IBusClient::reportsText() const { return (capabilities_ & IBUS_CAP_SURROUNDING_TEXT) != 0; }

void IBusClient::setContentType(uint32_t purpose, uint32_t /*hints*/) {
  password_ = purpose == IBUS_INPUT_PURPOSE_PASSWORD || purpose == IBUS_INPUT_PURPOSE_PIN;
}

void IBusClient::setAttached(bool attached) {
  // The daemon says the engine left once it serves the next context: what
  // waits goes when this one has it again.
  const bool returns = attached && !attached_;
  if (!attached) passedKeys_.suspend();
  sentPresses_.clear();
  attached_ = attached;
  if (returns) passedKeys_.flush();
  reportedSinceAttached_ = false;
  changedSinceAttached_ = false;
  if (!attached) {
    surroundingAsked_ = false;
    // Whatever it does with them now, they are no longer typed here.
    sentKeysPending_ = false;
  }
}

void IBusClient::askForSurroundingText() {
  IBusEngine* engine = live();
  if (!engine || surroundingAsked_) return;
  surroundingAsked_ = true;
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
}

// ---- To the panel and the properties ----

void IBusClient::showLookupTable(const LookupTable& table) {
  IBusEngine* engine = live();
  if (!engine) return;
  const guint size = static_cast<guint>(table.candidates.size());
  IBusLookupTable* lookup = ibus_lookup_table_new(std::max<guint>(size, 1), 0, table.cursor >= 0, FALSE);
  for (size_t i = 0; i < table.candidates.size(); ++i) {
    ibus_lookup_table_append_candidate(lookup, ibus_text_new_from_string(table.candidates[i].c_str()));
    const std::string label = i < table.labels.size() ? table.labels[i] : std::to_string(i + 1);
    ibus_lookup_table_append_label(lookup, ibus_text_new_from_string(label.c_str()));
  }
  if (table.cursor >= 0) ibus_lookup_table_set_cursor_pos(lookup, static_cast<guint>(table.cursor));
  ibus_lookup_table_set_orientation(lookup, table.vertical ? IBUS_ORIENTATION_VERTICAL : IBUS_ORIENTATION_HORIZONTAL);
  ibus_engine_update_lookup_table(engine, lookup, TRUE);
  lookupTableShown_ = true;
}

void IBusClient::hideLookupTable() {
  if (!lookupTableShown_) return;
  lookupTableShown_ = false;
  if (IBusEngine* engine = live()) ibus_engine_hide_lookup_table(engine);
}

void IBusClient::showAuxiliaryText(const std::string& text) {
  IBusEngine* engine = live();
  if (!engine) return;
  ibus_engine_update_auxiliary_text(engine, ibus_text_new_from_string(text.c_str()), TRUE);
  auxiliary_ = text;
}

void IBusClient::hideAuxiliaryText() {
  if (!auxiliary_) return;
  auxiliary_.reset();
  if (IBusEngine* engine = live()) ibus_engine_hide_auxiliary_text(engine);
}

void IBusClient::registerProperties(IBusPropList* properties) {
  if (IBusEngine* engine = live()) ibus_engine_register_properties(engine, properties);
}

void IBusClient::updateProperty(IBusProperty* property) {
  if (IBusEngine* engine = live()) ibus_engine_update_property(engine, property);
}

// ---- ImClient ----

int64_t IBusClient::selectionStart() const { return std::min(cursor_, anchor_); }
int64_t IBusClient::selectionEnd() const { return std::max(cursor_, anchor_); }

void IBusClient::setMarkedText(const std::string& text, TextRange selection, TextRange /*replacement*/) {
  // IBus shows the preedit at the client's caret; it knows no replacement.
  showPreedit(text, selection, false);
}

void IBusClient::setTypedMarkedText(const std::string& text) { showPreedit(text, TextRange::none(), true); }

void IBusClient::showPreedit(const std::string& text, TextRange selection, bool typed) {
  preedit_ = utf8ToUtf16(text);
  preeditInText_ = false;
  const int64_t length = static_cast<int64_t>(preedit_.size());
  preeditCursor_ = selection.found() ? std::clamp<int64_t>(selection.location, 0, length) : length;
  // A module that commits its preedit itself would get a committed one twice
  // (from itself and from the daemon, which commits for modules that leave
  // it to the daemon).
  preeditTyped_ = typed && !commitsOwnPreedit_;
  // The context has ended a kept composition itself.
  IBusEngine* engine = keptComposition_ ? nullptr : live();
  if (!engine) return;
  const guint chars = static_cast<guint>(charsIn(preedit_, 0, length));
  const guint cursor = static_cast<guint>(charsIn(preedit_, 0, preeditCursor_));
  const IBusPreeditFocusMode mode = preeditTyped_ ? IBUS_ENGINE_PREEDIT_COMMIT : IBUS_ENGINE_PREEDIT_CLEAR;
  // Shown beside the text, it overtakes no key: it waits only behind
  // signals that wait. Where only the caret is reported (chromium), a
  // passed key that comes after the preedit is shown acts on the preedit
  // instead (BackSpace then a word left the character before it): it
  // waits for the passed keys too.
  send({[this, text, chars, cursor, visible = length > 0, mode] {
          if (IBusEngine* engine = live()) {
            ibus_engine_update_preedit_text_with_mode(engine, preeditText(text, chars), cursor, visible, mode);
          }
        },
        tracksPassedKeysByCaret(),
        {}});
}

bool IBusClient::keepsPreeditOnReset() const {
  if (preedit_.empty()) return false;
  if (commitsOwnPreedit_) return true;
  if (!preeditTyped_) return false;
  // GTK's module commits a typed preedit only as a click resets us, and
  // reports its text with it first; a field that resets us for anything
  // else has it dropped. Without reports the daemon commits it.
  if (queuesPassedKeys_ && surrounding_) return preeditInText_;
  return true;
}

bool IBusClient::resetActsOnPassedKey() const {
  if (preedit_.empty()) return false;
  if (passedKeys_.keysOnTheirWay() > 0 || resetMayFollowKey_) return true;
  if (!queuesPassedKeys_ || !surrounding_) return false;
  // GTK's module ends a typed composition itself only as a click resets
  // us (keepsPreeditOnReset): any other reset comes from the field's own
  // editing (a completion acting late, a program's change) and turns no
  // word into letters.
  if (preeditTyped_) return true;
  // GTK's text view in overwrite mode deletes a character for each commit
  // and resets us as it does, before it reports the commit.
  return passedKeys_.ownChangesUnreported();
}

void IBusClient::resetCame() { passedKeys_.reset(); }

void IBusClient::showPreeditAgain() {
  if (preedit_.empty()) return;
  const bool typed = preeditTyped_;
  showPreedit(utf16ToUtf8(preedit_), TextRange{preeditCursor_, 0}, typed);
}

bool IBusClient::keepsPreeditOnFocusOut() const { return !preedit_.empty() && preeditTyped_; }

std::string IBusClient::endComposition(const std::function<void()>& end, bool reachesContext) {
  std::string ended;
  if (!preedit_.empty() && (preeditTyped_ || commitsOwnPreedit_)) {
    endedText_ = &ended;
    silent_ = !reachesContext;
    end();
    silent_ = false;
    endedText_ = nullptr;
  }
  if (reachesContext) passedKeys_.flush();
  return ended;
}

std::optional<std::string> IBusClient::textBeforeComposition() const {
  if (!reportsText() || !surrounding_ || preeditInText_) return std::nullopt;
  return utf16ToUtf8(surrounding_->substr(0, static_cast<size_t>(selectionStart())));
}

void IBusClient::commitHandedOver(const std::string& text) {
  commitMissing(text);
  // The commit clears the preedit in the context.
  showPreeditAgain();
}

void IBusClient::endKeptComposition(const std::function<void()>& end) {
  const std::optional<std::u16string> before = surrounding_;
  // GTK's module commits the preedit as it focuses out and, once asked for
  // its text, reports it before the focus-out: the context has it.
  const bool reportedKept = preeditInText_;
  keptText_.clear();
  keptComposition_ = true;
  end();
  keptComposition_ = false;
  lastKept_.reset();
  // Without a report of its text, whether the context has it cannot be told.
  if (before && !keptText_.empty() && !reportedKept) lastKept_ = Kept{keptText_, *before};
}

void IBusClient::oweKeptComposition() {
  if (lastKept_) owed_ = std::move(lastKept_);
  lastKept_.reset();
}

void IBusClient::settleOwed(const std::string& text) {
  const Kept owed = std::move(*owed_);
  owed_.reset();
  // With it, the module kept it; changed otherwise, nothing says it is
  // missing (the typist may have edited the text meanwhile).
  if (utf8ToUtf16(text) != owed.without) return;
  commitMissing(owed.text);
}

void IBusClient::commitMissing(const std::string& text) {
  applyCommit(utf8ToUtf16(text), selectionStart(), selectionEnd());
  send({[this, commit = text] {
          if (IBusEngine* engine = live()) ibus_engine_commit_text(engine, ibus_text_new_from_string(commit.c_str()));
        },
        true,
        {},
        commitEffect(utf8ToUtf16(text))});
}

void IBusClient::insertText(const std::string& text, TextRange replacement) {
  // A kept composition is in the context's text already.
  const bool sends = !keptComposition_ && live();
  if (keptComposition_) keptText_ += text;
  if (endedText_) *endedText_ += text;
  const std::u16string units = utf8ToUtf16(text);
  const bool hadPreedit = !preedit_.empty();
  if (hadPreedit) {
    preedit_.clear();
    preeditInText_ = false;
    preeditCursor_ = 0;
    preeditTyped_ = false;
  }
  // A replacement other than the marked text or the selection is deleted
  // around the caret first (the client replaces only its selection).
  int64_t start = selectionStart();
  int64_t end = selectionEnd();
  std::optional<std::pair<gint, guint>> deletion;
  if (replacement.found() && surrounding_ && !hadPreedit &&
      !(replacement.location == start && replacement.length == end - start)) {
    const int64_t size = static_cast<int64_t>(surrounding_->size());
    const int64_t from = std::clamp<int64_t>(replacement.location, 0, size);
    const int64_t to = std::clamp<int64_t>(replacement.location + replacement.length, from, size);
    if (start == end && sends) {
      const int64_t offset = from <= cursor_ ? -charsIn(*surrounding_, from, cursor_ - from)
                                             : charsIn(*surrounding_, cursor_, from - cursor_);
      deletion = std::pair{static_cast<gint>(offset), static_cast<guint>(charsIn(*surrounding_, from, to - from))};
      start = from;
      end = to;
    }
  }
  if (sends) {
    // The preedit goes at once, as any preedit does: were it to wait with
    // the commit, the daemon would commit a typed one itself should the
    // engine leave the context meanwhile.
    if (hadPreedit) {
      send({[this] {
              if (IBusEngine* engine = live()) {
                ibus_engine_update_preedit_text_with_mode(engine, ibus_text_new_from_static_string(""), 0, FALSE,
                                                          IBUS_ENGINE_PREEDIT_CLEAR);
              }
            },
            false,
            {}});
    }
  }
  applyCommit(units, start, end);
  if (sends) {
    changedSinceAttached_ = true;
    send({[this, text, deletion] {
            IBusEngine* engine = live();
            if (!engine) return;
            if (deletion) ibus_engine_delete_surrounding_text(engine, deletion->first, deletion->second);
            ibus_engine_commit_text(engine, ibus_text_new_from_string(text.c_str()));
          },
          true,
          {},
          deletion ? nullptr : commitEffect(units)});
  }
}

std::function<void(PassedKeyOrder::TextState&)> IBusClient::commitEffect(std::u16string units) {
  return [units = std::move(units)](PassedKeyOrder::TextState& state) {
    const int64_t size = static_cast<int64_t>(state.text.size());
    const int64_t from = std::clamp<int64_t>(std::min(state.caret, state.anchor), 0, size);
    const int64_t to = std::clamp<int64_t>(std::max(state.caret, state.anchor), from, size);
    state.text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), units);
    state.caret = state.anchor = from + static_cast<int64_t>(units.size());
  };
}

void IBusClient::applyCommit(const std::u16string& units, int64_t start, int64_t end) {
  if (!surrounding_) return;
  const int64_t size = static_cast<int64_t>(surrounding_->size());
  start = std::clamp<int64_t>(start, 0, size);
  end = std::clamp<int64_t>(end, start, size);
  surrounding_->replace(static_cast<size_t>(start), static_cast<size_t>(end - start), units);
  cursor_ = anchor_ = start + static_cast<int64_t>(units.size());
}

TextRange IBusClient::selectedRange() const {
  if (!preedit_.empty()) return {selectionStart() + preeditCursor_, 0};
  return {selectionStart(), selectionEnd() - selectionStart()};
}

TextRange IBusClient::markedRange() const {
  if (preedit_.empty()) return {TextRange::kNotFound, 0};
  return {selectionStart(), static_cast<int64_t>(preedit_.size())};
}

std::optional<std::string> IBusClient::textInRange(TextRange range) const {
  if (!surrounding_ || !range.found()) return std::nullopt;
  std::u16string whole = *surrounding_;
  if (!preedit_.empty()) {
    whole.replace(static_cast<size_t>(selectionStart()), static_cast<size_t>(selectionEnd() - selectionStart()),
                  preedit_);
  }
  const int64_t size = static_cast<int64_t>(whole.size());
  const int64_t from = std::clamp<int64_t>(range.location, 0, size);
  const int64_t length = std::clamp<int64_t>(range.length, 0, size - from);
  return utf16ToUtf8(std::u16string_view(whole).substr(static_cast<size_t>(from), static_cast<size_t>(length)));
}

std::optional<CaretRect> IBusClient::caretRect() const {
  const CaretRect raw = caret_.value_or(CaretRect{});
  // Clients that know no caret report (0, 0): it stays (0, 0).
  if (raw.atOrigin() || !server_.options().primaryHeight) return raw;
  // X's y grows downwards from the top of the primary screen, to the top
  // of the caret; ours grows upwards, to its bottom.
  return CaretRect{raw.x, server_.options().primaryHeight() - (raw.y + raw.height), raw.width, raw.height};
}

void IBusClient::sendKey(const KeyEvent& event) {
  if (!live() || event.type() == KeyEventType::FlagsChanged) return;
  const NativeKey native = KeyMapper::toNative(event);
  if (native.keysym == 0) return;
  guint state = native.xState;
  if (native.release) state |= IBUS_RELEASE_MASK;
  // A release acts on nothing in the field: only a key down is waited for.
  if (!native.release && queuesPassedKeys_) sentKeysPending_ = true;
  changedSinceAttached_ = true;
  send({[this, keysym = native.keysym, keycode = native.linuxKeyCode, state] {
          if (IBusEngine* engine = live()) ibus_engine_forward_key_event(engine, keysym, keycode, state);
        },
        true,
        native.release || !tracksPassedKeys() || tracksPassedKeysByCaret() ? std::u16string()
                                                                            : utf8ToUtf16(typedText(native)),
        nullptr,
        false,
        !native.release});
}

void IBusClient::deleteAroundCaret(int64_t before, int64_t after) {
  before = std::max<int64_t>(0, before);
  after = std::max<int64_t>(0, after);
  if (before == 0 && after == 0) return;
  if (live()) changedSinceAttached_ = true;
  int64_t beforeChars = before;
  int64_t afterChars = after;
  if (surrounding_) {
    const int64_t size = static_cast<int64_t>(surrounding_->size());
    const int64_t from = std::max<int64_t>(0, cursor_ - before);
    const int64_t to = std::min<int64_t>(size, cursor_ + after);
    beforeChars = charsIn(*surrounding_, from, cursor_ - from);
    afterChars = charsIn(*surrounding_, cursor_, to - cursor_);
    surrounding_->erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    cursor_ = anchor_ = from;
  }
  send({[this, beforeChars, afterChars] {
          if (IBusEngine* engine = live()) {
            ibus_engine_delete_surrounding_text(engine, static_cast<gint>(-beforeChars),
                                                static_cast<guint>(beforeChars + afterChars));
          }
        },
        true,
        {},
        [before, after](PassedKeyOrder::TextState& state) {
          const int64_t size = static_cast<int64_t>(state.text.size());
          const int64_t caret = std::clamp<int64_t>(state.caret, 0, size);
          const int64_t from = std::max<int64_t>(0, caret - before);
          const int64_t to = std::min<int64_t>(size, caret + after);
          state.text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
          state.caret = state.anchor = from;
        }});
}

}  // namespace zanvo::ibus
