#include "platform/imhost/test_client.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/imhost/key_table.h"
#include "platform/imhost/keysym.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string rangeText(TextRange range) {
  return "(" + std::to_string(range.location) + "," + std::to_string(range.length) + ")";
}

bool isLowSurrogate(char16_t c) { return c >= 0xdc00 && c <= 0xdfff; }
bool isHighSurrogate(char16_t c) { return c >= 0xd800 && c <= 0xdbff; }

std::optional<uint32_t> chordModifier(std::string_view name) {
  if (name == "Shift") return keysym::kShiftL;
  if (name == "Ctrl" || name == "Control") return keysym::kControlL;
  if (name == "Alt" || name == "Option") return keysym::kAltL;
  if (name == "Super" || name == "Cmd" || name == "Command") return keysym::kSuperL;
  return std::nullopt;
}

}  // namespace

TestClient::TestClient(ImServer& server, std::string programName, ManualMainQueue* queue)
    : server_(server), queue_(queue), programName_(std::move(programName)) {}

TestClient::~TestClient() { server_.disconnect(*this); }

ImController& TestClient::controller() { return server_.connect(*this); }

void TestClient::note(std::string line) {
  if (logging_) log_.push_back(std::move(line));
}

void TestClient::afterEvent() {
  if (queue_) queue_->runPending();
}

// ---- Driving ----

void TestClient::focusIn() {
  note("focus in");
  mapper_.reset();
  server_.focusIn(*this);
  afterEvent();
}

void TestClient::focusOut() {
  note("focus out");
  server_.focusOut(*this);
  afterEvent();
}

TestClient::Key TestClient::resolve(std::string_view name) const {
  const auto ks = keysym::fromName(name);
  if (!ks) throw std::invalid_argument("TestClient: no key named \"" + std::string(name) + "\"");
  const auto place = keyByKeysym(*ks);
  if (!place) return Key{*ks, 0, false};
  // The key's base keysym, unless the name is another keysym the key gives
  // (an alias such as KP_End).
  const bool base = place->key->keysym == *ks || place->key->shiftedKeysym == *ks;
  return Key{base ? place->key->keysym : *ks, place->key->linuxCode, place->shifted};
}

uint32_t TestClient::xState() const {
  uint32_t state = capsLock_ ? XState::kLock : 0;
  for (uint32_t held : heldModifiers_) {
    switch (held) {
      case keysym::kShiftL:
      case keysym::kShiftR:
        state |= XState::kShift;
        break;
      case keysym::kControlL:
      case keysym::kControlR:
        state |= XState::kControl;
        break;
      case keysym::kAltL:
      case keysym::kAltR:
      case keysym::kMetaL:
      case keysym::kMetaR:
        state |= XState::kMod1;
        break;
      case keysym::kSuperL:
      case keysym::kSuperR:
      case keysym::kHyperL:
      case keysym::kHyperR:
        state |= XState::kMod4;
        break;
      case keysym::kIsoLevel3Shift:
        state |= XState::kMod5;
        break;
      default:
        break;
    }
  }
  return state;
}

bool TestClient::sendKeyHalf(const Key& key, bool release) {
  const uint32_t state = xState();
  // The keysym X reports for the key at the current level.
  uint32_t sent = key.keysym;
  const KeyInfo* row = keyByLinuxCode(key.linuxCode);
  if (row && key.keysym == row->keysym) {
    const bool shift = state & XState::kShift;
    const bool letter = row->keysym >= 'a' && row->keysym <= 'z';
    const bool upper = letter ? shift != capsLock_ : shift;
    if (upper && row->shiftedKeysym != 0) sent = row->shiftedKeysym;
    if (shift && row->keysym == keysym::kTab) sent = keysym::kIsoLeftTab;
  }
  if (keysym::isModifier(key.keysym)) {
    if (key.keysym == keysym::kCapsLock) {
      if (!release) capsLock_ = !capsLock_;
    } else if (release) {
      heldModifiers_.erase(key.keysym);
    } else {
      heldModifiers_.insert(key.keysym);
    }
  }
  return send(NativeKey{sent, key.linuxCode, state, release, std::nullopt});
}

bool TestClient::send(const NativeKey& native) {
  const std::optional<KeyEvent> event = mapper_.map(native);
  if (!event) {
    afterEvent();
    return false;
  }
  const bool handled = server_.handleEvent(*this, *event);
  if (logging_) note("key " + event->describe() + (handled ? " -> handled" : " -> passed"));
  if (!handled) applyKey(*event);
  afterEvent();
  return handled;
}

bool TestClient::keyDown(std::string_view key) { return sendKeyHalf(resolve(key), false); }

bool TestClient::keyUp(std::string_view key) { return sendKeyHalf(resolve(key), true); }

bool TestClient::press(std::string_view chord) {
  std::vector<uint32_t> modifiers;
  std::string_view keyName = chord;
  for (;;) {
    const size_t plus = keyName.find('+');
    if (plus == std::string_view::npos || plus + 1 >= keyName.size()) break;  // "+" alone is a key
    const std::string_view part = keyName.substr(0, plus);
    const auto modifier = chordModifier(part);
    if (!modifier) throw std::invalid_argument("TestClient: no modifier named \"" + std::string(part) + "\"");
    modifiers.push_back(*modifier);
    keyName = keyName.substr(plus + 1);
  }
  const Key key = resolve(keyName);
  if (key.needsShift && std::find(modifiers.begin(), modifiers.end(), keysym::kShiftL) == modifiers.end()) {
    modifiers.push_back(keysym::kShiftL);
  }
  for (uint32_t modifier : modifiers) sendKeyHalf(resolve(keysym::name(modifier)), false);
  const bool handled = sendKeyHalf(key, false);
  sendKeyHalf(key, true);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    sendKeyHalf(resolve(keysym::name(*it)), true);
  }
  return handled;
}

size_t TestClient::type(std::string_view text) {
  size_t consumed = 0;
  for (char32_t c : utf8ToUtf32(text)) {
    std::string name;
    if (c == '\n') {
      name = "Return";
    } else if (c == '\t') {
      name = "Tab";
    } else if (c == '\b') {
      name = "BackSpace";
    } else {
      name = utf32ToUtf8(std::u32string(1, c));
    }
    if (press(name)) ++consumed;
  }
  return consumed;
}

void TestClient::tap(std::string_view key) {
  const Key resolved = resolve(key);
  sendKeyHalf(resolved, false);
  sendKeyHalf(resolved, true);
}

void TestClient::hold(std::string_view key, MainQueue::Duration duration) {
  if (!queue_) throw std::logic_error("TestClient::hold needs a ManualMainQueue");
  const Key resolved = resolve(key);
  sendKeyHalf(resolved, false);
  queue_->advance(duration);
  sendKeyHalf(resolved, true);
}

// ---- The editor ----

std::string TestClient::text() const { return utf16ToUtf8(text_); }

std::string TestClient::markedText() const {
  if (!marked_) return {};
  return utf16ToUtf8(std::u16string_view(text_).substr(marked_->location, marked_->length));
}

std::string TestClient::selectedText() const {
  return utf16ToUtf8(std::u16string_view(text_).substr(selection_.location, selection_.length));
}

void TestClient::setText(const std::string& text) {
  text_ = utf8ToUtf16(text);
  marked_.reset();
  selection_ = {static_cast<int64_t>(text_.size()), 0};
}

void TestClient::select(TextRange range) { selection_ = clip(range); }

TextRange TestClient::clip(TextRange range) const {
  const int64_t size = static_cast<int64_t>(text_.size());
  if (!range.found()) return {size, 0};
  TextRange out;
  out.location = std::clamp<int64_t>(range.location, 0, size);
  out.length = std::clamp<int64_t>(range.length, 0, size - out.location);
  return out;
}

void TestClient::replace(TextRange range, const std::u16string& with) {
  text_.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), with);
}

TextRange TestClient::markedRange() const {
  return marked_ ? *marked_ : TextRange{TextRange::kNotFound, 0};
}

void TestClient::setMarkedText(const std::string& text, TextRange selection, TextRange replacement) {
  const TextRange target = clip(replacement.found() ? replacement : marked_ ? *marked_ : selection_);
  const std::u16string units = utf8ToUtf16(text);
  replace(target, units);
  const int64_t length = static_cast<int64_t>(units.size());
  if (units.empty()) {
    marked_.reset();
    selection_ = {target.location, 0};
    note("marked \"\"");
    return;
  }
  marked_ = TextRange{target.location, length};
  if (selection.found()) {
    const int64_t at = std::clamp<int64_t>(selection.location, 0, length);
    selection_ = {target.location + at, std::clamp<int64_t>(selection.length, 0, length - at)};
  } else {
    selection_ = {target.location + length, 0};
  }
  note("marked " + quoted(text) + " " + rangeText(*marked_));
}

void TestClient::insertText(const std::string& text, TextRange replacement) {
  const TextRange target = clip(replacement.found() ? replacement : marked_ ? *marked_ : selection_);
  const std::u16string units = utf8ToUtf16(text);
  replace(target, units);
  marked_.reset();
  selection_ = {target.location + static_cast<int64_t>(units.size()), 0};
  note("insert " + quoted(text));
}

std::optional<std::string> TestClient::textInRange(TextRange range) const {
  if (!textReadable_ || !range.found()) return std::nullopt;
  const TextRange clipped = clip(range);
  return utf16ToUtf8(std::u16string_view(text_).substr(clipped.location, clipped.length));
}

void TestClient::sendKey(const KeyEvent& event) {
  note("sendKey " + event.describe());
  if (queuesSentKeys_) {
    sentKeys_.push_back(event);
  } else {
    applyKey(event);
  }
}

void TestClient::deliverSentKeys() {
  if (sentKeys_.empty()) return;
  const std::vector<KeyEvent> keys = std::move(sentKeys_);
  sentKeys_.clear();
  for (const KeyEvent& key : keys) applyKey(key);
  note("sent keys delivered");
  controller().sentKeysArrived();
  afterEvent();
}

void TestClient::deleteAroundCaret(int64_t before, int64_t after) {
  note("delete " + std::to_string(before) + " " + std::to_string(after));
  const int64_t caret = selection_.location;
  const int64_t start = std::max<int64_t>(0, caret - std::max<int64_t>(0, before));
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(text_.size()), caret + std::max<int64_t>(0, after));
  replace({start, end - start}, u"");
  selection_ = {start, 0};
  if (marked_) {
    // The marked text itself stays; it moves with the text before it.
    if (marked_->location >= end) {
      marked_->location -= end - start;
    } else if (marked_->location > start) {
      marked_.reset();
    }
  }
}

void TestClient::applyKey(const KeyEvent& event) {
  if (event.type() != KeyEventType::KeyDown) return;
  const int64_t size = static_cast<int64_t>(text_.size());
  const int64_t caret = selection_.location;
  auto typeText = [&](const std::u16string& units) {
    const TextRange target = clip(marked_ ? *marked_ : selection_);
    replace(target, units);
    marked_.reset();
    selection_ = {target.location + static_cast<int64_t>(units.size()), 0};
    note("typed " + quoted(utf16ToUtf8(units)));
  };
  switch (event.keyCode()) {
    case KeyCode::kDelete:
      if (selection_.length > 0) {
        replace(selection_, u"");
      } else if (caret > 0) {
        const int64_t from = caret >= 2 && isLowSurrogate(text_[caret - 1]) && isHighSurrogate(text_[caret - 2])
                                 ? caret - 2
                                 : caret - 1;
        replace({from, caret - from}, u"");
        selection_.location = from;
      }
      selection_.length = 0;
      return;
    case KeyCode::kForwardDelete:
      if (selection_.length > 0) {
        replace(selection_, u"");
      } else if (caret < size) {
        const int64_t count = caret + 1 < size && isHighSurrogate(text_[caret]) ? 2 : 1;
        replace({caret, count}, u"");
      }
      selection_.length = 0;
      return;
    case KeyCode::kLeftArrow:
      if (selection_.length == 0 && caret > 0) {
        selection_.location = caret >= 2 && isLowSurrogate(text_[caret - 1]) ? caret - 2 : caret - 1;
      }
      selection_.length = 0;
      return;
    case KeyCode::kRightArrow:
      if (selection_.length > 0) {
        selection_ = {caret + selection_.length, 0};
      } else if (caret < size) {
        selection_.location = caret + 1 < size && isHighSurrogate(text_[caret]) ? caret + 2 : caret + 1;
      }
      return;
    case KeyCode::kHome:
      selection_ = {0, 0};
      return;
    case KeyCode::kEnd:
      selection_ = {size, 0};
      return;
    case KeyCode::kReturn:
    case KeyCode::kKeypadEnter:
      typeText(u"\n");
      return;
    case KeyCode::kTab:
      typeText(u"\t");
      return;
    default:
      break;
  }
  if (!event.characters() || event.characters()->empty()) return;
  if (event.flags() & (ModifierFlag::kControl | ModifierFlag::kCommand)) return;
  const std::u16string units = utf8ToUtf16(*event.characters());
  for (char16_t c : units) {
    if (c < 0x20 || c == 0x7f) return;
  }
  typeText(units);
}

}  // namespace zanvo
