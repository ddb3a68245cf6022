/*
 * Turns a key press in a Qt field into a stored shortcut, and a stored shortcut back into text.
 * While the edit has focus, each press runs through nativeKeyOf() and KeyMapper and waits in
 * pressed_. Once the edit holds its first combination, finish() ends the recording and passes the
 * waiting result to record(), which checks menu items and desktop shortcuts before it writes the
 * store. refresh() goes the other way, from the store through keySequenceOf() to the field.
 * recording_ and handled_ together keep one combination from being handled twice.
 */
#include "ZanvoMac3Setting/panes/shortcut_recorder.h"

#include <QAction>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QToolButton>

#include "ZanvoMac3Setting/dialogs/dialogs.h"
#include "platform/imhost/im_menu.h"
#include "platform/imhost/key_mapper.h"
#include "platform/imhost/key_table.h"

namespace zanvo::setting {

namespace {

// The recorder's modifier bits (config/shortcut_store.h).
constexpr int kCommand = 256;
constexpr int kShift = 512;
constexpr int kOption = 2048;
constexpr int kControl = 4096;

// X keysyms of the keys Qt names without a character.
constexpr std::pair<int, uint32_t> kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xfe20},  {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff},
    {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},     {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Shift, 0xffe1},    {Qt::Key_Control, 0xffe3},  {Qt::Key_Alt, 0xffe9},      {Qt::Key_Meta, 0xffeb},
    {Qt::Key_CapsLock, 0xffe5}, {Qt::Key_Help, 0xff6a},     {Qt::Key_Menu, 0xff67},
};

// Qt names letter keys by their capitals, while the keysym wanted here is the small letter: Key_T
// (0x54) gives 0x74. Function keys run in one block on both sides, so F4 gives 0xffbe + 3 =
// 0xffc1. 0 means no keysym is known.
uint32_t keysymOfQtKey(int key) {
  if (key >= 0x20 && key <= 0x7e) return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + (key - Qt::Key_F1);
  for (const auto& [qt, keysym] : kSpecialKeys) {
    if (qt == key) return keysym;
  }
  return 0;
}

// The inverse of keysymOfQtKey(), with the same ranges: 0x74 gives Key_T (0x54). 0 means Qt has no
// name for the key here, and keySequenceOf() then returns an empty sequence.
int qtKeyOfKeysym(uint32_t keysym) {
  if (keysym >= 0x20 && keysym <= 0x7e) return keysym >= 'a' && keysym <= 'z' ? keysym - 'a' + 'A' : keysym;
  if (keysym >= 0xffbe && keysym <= 0xffbe + 34) return Qt::Key_F1 + static_cast<int>(keysym - 0xffbe);
  for (const auto& [qt, sym] : kSpecialKeys) {
    if (sym == keysym) return qt;
  }
  return 0;
}

QString withoutMnemonic(QString title) {
  // Parks each literal "&&" as \x01 so that removing the mnemonic marks cannot eat it: "&Save &&
  // Quit" becomes "Save & Quit".
  title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  title.remove(QLatin1Char('&'));
  title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return title;
}

// A QKeySequenceEdit that stops at the first combination and says so with
// editingFinished, and shows each key press to its recorder first.
class FirstCombinationEdit final : public QKeySequenceEdit {
 public:
  FirstCombinationEdit(std::function<void(const QKeyEvent&)> pressed, QWidget* parent)
      : QKeySequenceEdit(parent), pressed_(std::move(pressed)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Must come before the base call: finish(), run by the signal below, reads what this callback
    // stored. A modifier pressed on its own leaves the sequence empty, so recording goes on and
    // the next press replaces the stored result.
    pressed_(*event);
    QKeySequenceEdit::keyPressEvent(event);
    if (keySequence().count() > 0) {
      // Ends the recording with the first combination alone.
      setKeySequence(QKeySequence(keySequence()[0]));
      emit editingFinished();
    }
  }

 private:
  std::function<void(const QKeyEvent&)> pressed_;
};

}  // namespace

NativeKey nativeKeyOf(const QKeyEvent& event) {
  NativeKey key;
  // The keysym and key code are filled independently, so a platform that reports only one of them
  // still yields a usable key.
  key.keysym = event.nativeVirtualKey() != 0 ? event.nativeVirtualKey() : keysymOfQtKey(event.key());
  // X key codes lie 8 above the Linux ones: X code 28 becomes 20. Codes up to 8 give 0, which also
  // keeps the subtraction from wrapping around.
  key.linuxKeyCode = event.nativeScanCode() > 8 ? event.nativeScanCode() - 8 : 0;
  const Qt::KeyboardModifiers m = event.modifiers();
  if (m & Qt::ShiftModifier) key.xState |= XState::kShift;
  if (m & Qt::ControlModifier) key.xState |= XState::kControl;
  if (m & Qt::AltModifier) key.xState |= XState::kMod1;
  if (m & Qt::MetaModifier) key.xState |= XState::kMod4;
  return key;
}

// Gives no value at three points: when the press has neither keysym nor key code, when the mapper
// has no known key for it, and when menuShortcutForKey() turns the combination down. The mapper is
// local, so no state carries over from one press to the next.
std::optional<Shortcut> shortcutForKey(const QKeyEvent& event) {
  const NativeKey native = nativeKeyOf(event);
  if (native.keysym == 0 && native.linuxKeyCode == 0) return std::nullopt;
  KeyMapper mapper;
  const std::optional<KeyEvent> mapped = mapper.map(native);
  if (!mapped || mapped->keyCode() == KeyCode::kUnknown) return std::nullopt;
  return menuShortcutForKey(*mapped);
}

// Goes from Mac key code to keysym to Qt key. With key code 17 (T) and mask 4096 + 2048 = 6144 the
// result is Ctrl+Alt+T. Command becomes Qt's Meta, the logo key; mask bits other than these four
// are dropped.
QKeySequence keySequenceOf(const Shortcut& shortcut) {
  const KeyInfo* info = keyByMacCode(static_cast<uint16_t>(shortcut.carbonKeyCode));
  const int key = info ? qtKeyOfKeysym(info->keysym) : 0;
  if (key == 0) return {};
  Qt::KeyboardModifiers m;
  if (shortcut.carbonModifiers & kCommand) m |= Qt::MetaModifier;
  if (shortcut.carbonModifiers & kShift) m |= Qt::ShiftModifier;
  if (shortcut.carbonModifiers & kOption) m |= Qt::AltModifier;
  if (shortcut.carbonModifiers & kControl) m |= Qt::ControlModifier;
  return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(key)));
}

// record() compares key code and modifiers for equality, so an entry covers just its own mask:
// {118, 2048} refuses Alt+F4 but not Alt+Shift+F4, whose mask is 2560. Every variant to be refused
// needs its own entry.
const std::vector<DesktopShortcut>& desktopShortcuts() {
  // Mac key codes: Tab 48, Space 49, F4 118, F2 120, Delete (forward) 117,
  // Backspace 51, T 17, L 37, D 2, Q 12, Left 123, Right 124, Up 126, Down 125.
  static const std::vector<DesktopShortcut> shortcuts = {
      {{48, kOption}, "Alt+Tab"},
      {{48, kOption + kShift}, "Alt+Shift+Tab"},
      {{48, kCommand}, "Super+Tab"},
      {{48, kCommand + kShift}, "Super+Shift+Tab"},
      {{49, kCommand}, "Super+Space"},
      {{49, kCommand + kShift}, "Super+Shift+Space"},
      {{49, kOption}, "Alt+Space"},
      {{118, kOption}, "Alt+F4"},
      {{120, kOption}, "Alt+F2"},
      {{117, kControl + kOption}, "Ctrl+Alt+Delete"},
      {{51, kControl + kOption}, "Ctrl+Alt+Backspace"},
      {{17, kControl + kOption}, "Ctrl+Alt+T"},
      {{37, kCommand}, "Super+L"},
      {{2, kCommand}, "Super+D"},
      {{123, kControl + kOption}, "Ctrl+Alt+Left"},
      {{124, kControl + kOption}, "Ctrl+Alt+Right"},
      {{126, kControl + kOption}, "Ctrl+Alt+Up"},
      {{125, kControl + kOption}, "Ctrl+Alt+Down"},
  };
  return shortcuts;
}

QString ShortcutRecorder::menuConflictMessage(const QString& title) {
  return QStringLiteral("这个快捷键已经被 “") + title + QStringLiteral("” 的菜单占用了。");
}

ShortcutRecorder::ShortcutRecorder(ShortcutStore& store, ShortcutName name, Dialogs& dialogs, ChangeHandler changed,
                                   QWidget* parent)
    : QWidget(parent), store_(store), name_(std::move(name)), dialogs_(dialogs), changed_(std::move(changed)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  edit_ = new FirstCombinationEdit([this](const QKeyEvent& event) {
    // Presses after the combination was handled must not replace the result.
    if (recording_ && !handled_) pressed_ = shortcutForKey(event);
  }, this);
  edit_->setMinimumWidth(150);
  edit_->installEventFilter(this);
  clear_ = new QToolButton(this);
  clear_->setText(QStringLiteral("×"));
  clear_->setToolTip(QStringLiteral("删除快捷键"));
  clear_->setAutoRaise(true);
  // Clicking the button leaves the focus where it is, so the click itself neither starts nor ends
  // a recording.
  clear_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_);
  layout->addWidget(clear_);
  connect(clear_, &QToolButton::clicked, this, &ShortcutRecorder::clear);
  connect(edit_, &QKeySequenceEdit::editingFinished, this, &ShortcutRecorder::finish);
  // The observer is not removed when this widget goes, so it holds a QPointer and does nothing
  // once the widget is destroyed.
  QPointer<ShortcutRecorder> guard(this);
  store_.addChangeObserver([guard](const ShortcutName& changed) {
    if (guard && changed.name == guard->name_.name) guard->refresh();
  });
  refresh();
}

// Qt names the logo key "Meta"; this keyboard's desktop calls it Super.
QString ShortcutRecorder::keyNames(const QKeySequence& sequence) {
  QString text = sequence.toString(QKeySequence::NativeText);
  text.replace(QStringLiteral("Meta+"), QStringLiteral("Super+"));
  return text;
}

// The placeholder belongs to the line edit inside QKeySequenceEdit, which has to be looked up as a
// child; without one the text is empty.
QString ShortcutRecorder::shownText() const {
  if (!edit_->keySequence().isEmpty()) return keyNames(edit_->keySequence());
  auto* line = edit_->findChild<QLineEdit*>();
  return line ? line->placeholderText() : QString();
}

// Also runs during a recording, for instance after clear(), so the placeholder follows recording_.
void ShortcutRecorder::refresh() {
  const std::optional<Shortcut> stored = store_.shortcut(name_);
  edit_->setKeySequence(stored ? keySequenceOf(*stored) : QKeySequence());
  if (auto* line = edit_->findChild<QLineEdit*>()) {
    line->setPlaceholderText(QString::fromUtf8(recording_ ? kRecordingPlaceholder : kPlaceholder));
    // Has to follow setKeySequence(), which writes Qt's own key names into the line. If Qt cannot
    // name the stored key, the text is empty and the placeholder shows, yet the clear button stays
    // enabled so the shortcut can still be removed.
    if (stored) line->setText(keyNames(edit_->keySequence()));
  }
  clear_->setEnabled(stored.has_value());
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusIn) startRecording();
    if (event->type() == QEvent::FocusOut) stopRecording();
  }
  // The focus events are observed, not consumed: the edit still handles them itself.
  return QWidget::eventFilter(watched, event);
}

void ShortcutRecorder::startRecording() {
  if (recording_) return;
  recording_ = true;
  handled_ = false;
  pressed_.reset();
  store_.setRecording(true);
  // Emptying the edit lets the placeholder show in place of the stored shortcut.
  edit_->clear();
  if (auto* line = edit_->findChild<QLineEdit*>()) line->setPlaceholderText(QString::fromUtf8(kRecordingPlaceholder));
}

void ShortcutRecorder::stopRecording() {
  if (!recording_) return;
  // Cleared before refresh(), which would otherwise put the recording placeholder back. Leaving
  // the field without a combination thus restores the stored shortcut.
  recording_ = false;
  store_.setRecording(false);
  refresh();
}

// Recording ends before clearFocus(), so the FocusOut this causes finds recording_ false and does
// nothing more. It also ends before record(), so the store is already out of recording mode when
// the new shortcut is written. If the press gave no shortcut, the old one stays.
void ShortcutRecorder::finish() {
  if (!recording_ || handled_) return;
  handled_ = true;
  const std::optional<Shortcut> pressed = pressed_;
  stopRecording();
  edit_->clearFocus();
  if (pressed) record(*pressed);
}

std::optional<QString> ShortcutRecorder::menuItemFor(const QKeySequence& sequence) const {
  if (sequence.isEmpty()) return std::nullopt;
  QWidget* top = window();
  if (!top) return std::nullopt;
  QList<QAction*> actions = top->actions();
  actions += top->findChildren<QAction*>();
  // Compares first combinations only, so a menu item on "Ctrl+K, Ctrl+C" blocks Ctrl+K. An action
  // found both ways is merely checked twice.
  for (QAction* action : actions) {
    for (const QKeySequence& shortcut : action->shortcuts()) {
      if (!shortcut.isEmpty() && shortcut[0] == sequence[0]) return withoutMnemonic(action->text());
    }
  }
  return std::nullopt;
}

// Menu items are checked first, and a non-empty message marks a refusal. A key Qt cannot name
// gives an empty sequence and matches no menu item, but the desktop check still applies, as it
// compares Mac codes. The handler runs only after the store was written, never on a refusal.
void ShortcutRecorder::record(const Shortcut& shortcut) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.buttons = {QStringLiteral("好")};
  if (const std::optional<QString> title = menuItemFor(keySequenceOf(shortcut))) {
    alert.message = menuConflictMessage(*title);
  } else {
    for (const DesktopShortcut& desktop : desktopShortcuts()) {
      if (desktop.shortcut == shortcut) {
        alert.message = QString::fromUtf8(kSystemConflict);
        alert.informative = QString::fromUtf8(kSystemConflictInformative);
        break;
      }
    }
  }
  if (!alert.message.isEmpty()) {
    dialogs_.beginSheet(this, alert, [](const AlertAnswer&) {});
    refresh();
    return;
  }
  store_.setShortcut(shortcut, name_);
  refresh();
  if (changed_) changed_(shortcut);
}

// Passes no value to the handler, which tells the owner that nothing is stored now.
void ShortcutRecorder::clear() {
  store_.removeShortcut(name_);
  refresh();
  if (changed_) changed_(std::nullopt);
}

}  // namespace zanvo::setting
