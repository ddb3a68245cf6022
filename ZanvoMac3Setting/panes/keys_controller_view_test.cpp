#include "ZanvoMac3Setting/panes/keys_controller_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using testing::SettingFixture;

constexpr int kShift = 512;
constexpr int kOption = 2048;
constexpr int kControl = 4096;
constexpr int kSpace = 49, kW = 13, kTab = 48, kK = 40;

// The pane inside a window whose menu has "关闭窗口" on Ctrl+W.
class KeysControllerViewTest : public ::testing::Test, protected SettingFixture {
 protected:
  KeysControllerViewTest() {
    auto* close = new QAction(QStringLiteral("关闭窗口(&W)"), &window);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    window.addAction(close);
    pane = new KeysControllerView(context);
    pane->setParent(&window);
  }

  bool buttonHidden(const char* name) const { return pane->row(name)->defaultButton()->isHidden(); }
  std::optional<Shortcut> stored(const char* name) {
    for (const ShortcutName& known : applicationShortcutNames()) {
      if (known.name == name) return pane->shortcuts().shortcut(known);
    }
    return std::nullopt;
  }

  QWidget window;
  KeysControllerView* pane = nullptr;
};

TEST_F(KeysControllerViewTest, AFreshConfigurationShowsTheDefaultsWithEveryButtonHidden) {
  EXPECT_EQ(commands(), testing::Words{"configNeedsReload"}) << "the three defaults in one save";
  ASSERT_EQ(pane->shortcutRows().size(), 14u);
  for (ShortcutView* row : pane->shortcutRows()) {
    SCOPED_TRACE(row->shortCutName());
    ASSERT_NE(row->recorder(), nullptr);
    EXPECT_TRUE(row->defaultButton()->isHidden());
    const bool hasDefault = row->shortCutName() == "customCodeTable" || row->shortCutName() == "s2t" ||
                            row->shortCutName() == "voiceOverBuffer";
    if (hasDefault) {
      EXPECT_NE(row->recorder()->shownText(), ShortcutRecorder::kPlaceholder);
    } else {
      EXPECT_EQ(row->recorder()->shownText(), QString::fromUtf8(ShortcutRecorder::kPlaceholder));
    }
  }
  // Keys as this keyboard names them: Super, not Meta or Command; Ctrl.
  const QString shown = pane->row("voiceOverBuffer")->recorder()->shownText();
  EXPECT_TRUE(shown.contains("Super+") && shown.contains("Shift+") && shown.endsWith("B")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("Meta")) << shown.toStdString();
  EXPECT_EQ(pane->row("voiceOverBuffer")->recorder()->edit()->findChild<QLineEdit*>()->text(), shown);
  for (QAbstractButton* box : pane->findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(box->text().contains("Command") || box->text().contains("Control") || box->text().contains("Meta"))
        << box->text().toStdString();
  }
  // The nine boxes stack in order.
  auto* stack = qobject_cast<QVBoxLayout*>(pane->layout());
  ASSERT_NE(stack, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(stack->indexOf(pane->boxes()[i]), i);
}

TEST_F(KeysControllerViewTest, RecordingClearingAndTheDefaultButton) {
  // A new shortcut for "s2t" shows the button; the button restores the default.
  const std::optional<Shortcut> s2tDefault = stored("s2t");
  ASSERT_TRUE(s2tDefault);
  pane->row("s2t")->recorder()->record({kK, kControl + kOption});
  EXPECT_EQ(stored("s2t"), (Shortcut{kK, kControl + kOption}));
  EXPECT_FALSE(buttonHidden("s2t"));
  pane->row("s2t")->defaultButton()->click();
  EXPECT_EQ(stored("s2t"), s2tDefault);
  EXPECT_TRUE(buttonHidden("s2t"));

  // Clearing: no default hides the button, a default shows it.
  pane->row("openSettings")->recorder()->record({kK, kControl + kShift});
  EXPECT_FALSE(buttonHidden("openSettings"));
  pane->row("openSettings")->recorder()->clearButton()->click();
  EXPECT_FALSE(stored("openSettings"));
  EXPECT_TRUE(buttonHidden("openSettings"));
  pane->row("customCodeTable")->recorder()->clear();
  EXPECT_FALSE(stored("customCodeTable"));
  EXPECT_FALSE(buttonHidden("customCodeTable"));
  EXPECT_EQ(pane->row("customCodeTable")->recorder()->shownText(), QString::fromUtf8(ShortcutRecorder::kPlaceholder));
}

TEST_F(KeysControllerViewTest, ConflictsAreRefusedWithTheirAlerts) {
  struct Case {
    const char* what;
    Shortcut shortcut;
    QString message;
    QString informative;
  };
  const Case cases[] = {
      {"our menu's Ctrl+W", {kW, kControl}, ShortcutRecorder::menuConflictMessage(QStringLiteral("关闭窗口(W)")), {}},
      {"the desktop's Alt+Tab", {kTab, kOption}, QString::fromUtf8(ShortcutRecorder::kSystemConflict),
       QString::fromUtf8(ShortcutRecorder::kSystemConflictInformative)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    const std::optional<Shortcut> before = stored("openSettings");
    pane->row("openSettings")->recorder()->record(c.shortcut);
    EXPECT_EQ(dialogs.messages(), QStringList{c.message});
    EXPECT_EQ(dialogs.shown()[0].alert.informative, c.informative);
    EXPECT_TRUE(dialogs.shown()[0].sheet);
    ASSERT_TRUE(dialogs.answer(0));
    EXPECT_EQ(stored("openSettings"), before);
  }
}

TEST_F(KeysControllerViewTest, CtrlShiftSpaceRecordsFromTheKeyboard) {
  window.show();
  ShortcutRecorder* recorder = pane->row("openSettings")->recorder();
  QKeySequenceEdit* edit = recorder->edit();
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(edit, &focusIn);
  ASSERT_TRUE(recorder->isRecording());
  EXPECT_EQ(recorder->shownText(), QString::fromUtf8(ShortcutRecorder::kRecordingPlaceholder));

  QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(recorder->isRecording()) << "the first combination ends the recording";
  EXPECT_EQ(stored("openSettings"), (Shortcut{kSpace, kControl + kShift}));
  EXPECT_FALSE(buttonHidden("openSettings"));
  // A late editingFinished (Qt's own timer) is not handled a second time.
  dialogs.clear();
  emit edit->editingFinished();
  EXPECT_EQ(stored("openSettings"), (Shortcut{kSpace, kControl + kShift}));
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace zanvo::setting
