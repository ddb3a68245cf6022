/*
 * Checks the alerts, the help bubble and the small sheets in two ways. The QtDialogs and PopOver
 * tests drive real widgets; where a modal call blocks, the answer is queued on a zero timer before
 * the call. The SmallSheetsTest cases take their context from SettingFixture, whose dialogs wait
 * for the test to answer them. They then compare the posted commands, the saved settings and the
 * opened paths, which the fixture keeps for the length of one test.
 */
#include "ZanvoMac3Setting/dialogs/dialogs.h"

#include <filesystem>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/dialogs/custom_user_path_controller.h"
#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/dialogs/qt_dialogs.h"
#include "ZanvoMac3Setting/dialogs/reset_controller.h"
#include "ZanvoMac3Setting/panes/help_controller_view.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using ::testing::ElementsAre;

// Needs a box that has been shown: the titles are sorted by x position, and the buttons have their
// places only after layout.
QStringList buttonTitles(QMessageBox* box) {
  // In the order they are laid out.
  QList<QAbstractButton*> buttons = box->buttons();
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
  QStringList titles;
  for (QAbstractButton* b : buttons) titles << b->text();
  return titles;
}

// Answers the next application-modal box: types `text` into its field, when
// it has one, and presses the button titled `button`.
void answerNextBox(const QString& button, const QString& text = {}) {
  // The zero timer fires inside the event loop that the modal call starts, so this must be armed
  // before that call. Armed afterwards it would come too late, as the call does not return until
  // the box is answered.
  QTimer::singleShot(0, [button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda; the test body goes on.
    ASSERT_NE(box, nullptr);
    if (auto* field = box->findChild<QLineEdit*>()) field->setText(text);
    for (QAbstractButton* b : box->buttons()) {
      // The title must match exactly. With no match nothing is pressed and the modal call keeps
      // waiting.
      if (b->text() == button) b->click();
    }
  });
}

TEST(QtDialogsTest, ButtonsInTheGivenOrder) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = "m";
  alert.informative = "i";
  alert.buttons = {"Telegram 群", "Telegram 频道", "QQ 群", "取消"};
  // The box has no parent, so the unique_ptr is its only owner.
  std::unique_ptr<QMessageBox> box(QtDialogs::makeBox(nullptr, alert));
  box->show();
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->text(), "m");
  EXPECT_EQ(box->informativeText(), "i");
  EXPECT_THAT(buttonTitles(box.get()), ElementsAre("Telegram 群", "Telegram 频道", "QQ 群", "取消"));
  EXPECT_EQ(box->defaultButton()->text(), "Telegram 群");
  // makeBox finds the escape button by its title 取消, not by its place in the list.
  EXPECT_EQ(box->escapeButton()->text(), "取消");
  box->buttons()[2]->click();
  // answerOf reads the index that makeBox stored on the clicked button as a property: 0 and 1 are
  // the two Telegram buttons, so "QQ 群" gives 2.
  EXPECT_EQ(QtDialogs::answerOf(box.get()).button, 2);
}

TEST(QtDialogsTest, ConfirmAndTextInput) {
  QtDialogs dialogs;
  answerNextBox("确定");
  EXPECT_TRUE(runConfirmAlert(dialogs, "删除?", "不能撤销"));
  answerNextBox("取消");
  EXPECT_FALSE(runConfirmAlert(dialogs, "删除?", "不能撤销"));

  // Without cancel there is one button, and the text always comes back.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons().size(), 1);
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "备注");
    EXPECT_GE(field->minimumWidth(), 200);
    // A lone button is also the escape button, so Escape counts as pressing it and the field's
    // text is still returned.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(runTextInputAlert(dialogs, "备注", "", false, "备注"), QString("备注"));

  answerNextBox("确定", "新名字");
  EXPECT_EQ(runTextInputAlert(dialogs, "名字", "", true, ""), QString("新名字"));
  answerNextBox("取消", "丢掉");
  // Cancelling gives neither the typed "丢掉" nor the initial "x", but no value at all, which
  // callers can tell apart from an empty text.
  EXPECT_EQ(runTextInputAlert(dialogs, "名字", "", true, "x"), std::nullopt);
}

TEST(QtDialogsTest, TheSafeButtonIsTheDefaultWhenAsked) {
  AlertSpec alert;
  alert.buttons = {"删除", "取消"};
  // The index counts in the order of `buttons`: 1 is 取消. Further down, 7 fails the check against
  // two buttons and falls back to 0, 删除.
  alert.defaultButton = 1;
  std::unique_ptr<QMessageBox> box(QtDialogs::makeBox(nullptr, alert));
  EXPECT_EQ(box->defaultButton()->text(), "取消");
  alert.defaultButton = 7;  // out of range: the first
  box.reset(QtDialogs::makeBox(nullptr, alert));
  EXPECT_EQ(box->defaultButton()->text(), "删除");

  // Return in a confirmation before deleting keeps what is there.
  QtDialogs dialogs;
  QTimer::singleShot(0, [] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->defaultButton()->text(), "取消");
    // The key goes to the box and not to a button, so it is the default button that decides the
    // answer.
    QTest::keyClick(shown, Qt::Key_Return);
  });
  EXPECT_FALSE(runConfirmAlert(dialogs, "删除?", "不能撤销"));
}

TEST(QtDialogsTest, SheetsAreWindowModalAndAnswerLater) {
  QtDialogs dialogs;
  QWidget window;
  window.show();
  std::optional<AlertAnswer> answer;
  AlertSpec alert;
  alert.message = "m";
  alert.buttons = {"关闭", "启用"};
  // beginSheet returns while the sheet is still open. The callback holds `answer` by reference, so
  // `answer` has to outlive the sheet.
  dialogs.beginSheet(&window, alert, [&](const AlertAnswer& a) { answer = a; });
  EXPECT_FALSE(answer) << "never inside the call";
  auto* box = window.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  // Window-modal because a parent was given; with a null parent beginSheet makes the box
  // application-modal.
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // The click finishes the box and runs the callback before it returns, so the answer can be read
  // on the next line without running an event loop.
  box->buttons()[1]->click();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->button, 1);
}

// A sheet of a topic takes the place of the open sheet of that topic (a
// late answer after the "no answer" warning); other sheets stay.
TEST(QtDialogsTest, ASheetOfATopicReplacesTheOpenOne) {
  QtDialogs dialogs;
  QWidget window;
  window.show();
  const auto open = [&] {
    QStringList texts;
    // A finished box stays a child of the window until its deferred deletion, so hidden boxes are
    // left out.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->isVisible()) texts << box->text();
    }
    // Sorted so that the comparison does not depend on the order in which the boxes were created.
    texts.sort();
    return texts;
  };
  int closed = 0;
  AlertSpec first;
  first.message = "没有回应";
  first.topic = "planReloaded";
  dialogs.beginSheet(&window, first, [&](const AlertAnswer&) { ++closed; });
  AlertSpec other;
  other.message = "别的";
  // Without a topic this sheet is not entered in the topic map, so the next call cannot replace
  // it. The empty callback is allowed.
  dialogs.beginSheet(&window, other, {});
  AlertSpec truth;
  truth.message = "已生效";
  truth.topic = "planReloaded";
  // The same topic as `first`: beginSheet finishes that box before it makes the new one, so
  // `closed` is already 1 when this call returns.
  dialogs.beginSheet(&window, truth, {});
  // Sheets delete themselves through a deferred delete, which would otherwise wait for the event
  // loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(closed, 1) << "the replaced sheet's answer came";
  EXPECT_EQ(open(), (QStringList{"别的", "已生效"}));
}

TEST(PopOverTest, ShowsTheTextWithItsMargins) {
  QWidget anchor;
  anchor.resize(30, 20);
  anchor.show();
  PopOver pop;
  pop.show("第一行\n第二行比较长一些", &anchor, PopOverEdge::minY);
  EXPECT_TRUE(pop.isVisible());
  EXPECT_TRUE(pop.frame()->windowFlags() & Qt::Popup) << "transient";
  EXPECT_EQ(pop.text(), "第一行\n第二行比较长一些");
  auto* label = pop.frame()->findChild<QLabel*>();
  // 20 is kMargin, 10, on both sides; the same holds for the height.
  EXPECT_EQ(pop.frame()->width(), label->width() + 20);
  EXPECT_EQ(pop.frame()->height(), label->height() + 20);
  EXPECT_EQ(label->pos(), QPoint(10, 10));
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
  // The second call reuses the same frame and label, here while the bubble is still open.
  pop.show("再次", &anchor, PopOverEdge::maxX);
  EXPECT_EQ(pop.text(), "再次");
}

// The fixture supplies `context` and the objects behind it, so a setting saved by one sheet is
// seen by the next sheet of the same test.
class SmallSheetsTest : public ::testing::Test, public testing::SettingFixture {};

TEST_F(SmallSheetsTest, DocumentFolderChooser) {
  namespace fs = std::filesystem;
  const std::string elsewhere = dir.file("Elsewhere");
  fs::create_directories(elsewhere + "/赞沃输入法");
  QWidget window;
  {
    CustomUserPathController chooser(context, &window);
    EXPECT_EQ(chooser.currentPath().toStdString(), config.userDocumentPath(""));
    EXPECT_EQ(chooser.pathButton()->text(), chooser.currentPath());
    // Drops what was posted so far, so that the check below sees only what saving posts.
    bus.clearPosted();
    chooser.saveDidTap();
    EXPECT_TRUE(commands().empty()) << "saving without a change sends nothing";
  }
  {
    // The chooser shows F/赞沃输入法: F is stored.
    CustomUserPathController chooser(context, &window);
    chooser.changePathDidTap();
    // The first field, the selected folder, is empty, so the folder being shown counts. Its last
    // part, 赞沃输入法, is taken off: Elsewhere/赞沃输入法 is kept as Elsewhere, while the button shows the
    // full path with a closing slash.
    dialogs.answerChooser(FolderChoice{"", QString::fromStdString(elsewhere + "/赞沃输入法")});
    EXPECT_EQ(chooser.currentPath().toStdString(), elsewhere);
    EXPECT_EQ(chooser.pathButton()->text().toStdString(), elsewhere + "/赞沃输入法/");
    // A folder that is not there changes nothing.
    chooser.changePathDidTap();
    // "gone" was never created, so the choice is dropped and the path from the first answer stays.
    dialogs.answerChooser(FolderChoice{"", QString::fromStdString(dir.file("gone"))});
    EXPECT_EQ(chooser.currentPath().toStdString(), elsewhere);
    bus.clearPosted();
    chooser.saveDidTap();
    EXPECT_EQ(saved().at("DocumentPath"), PlistValue(elsewhere));
    // The order matters to this matcher: documentPathChanged has to come after both reloads.
    EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload", "documentPathChanged"));
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
  }
  {
    // Back to the default, saved while another folder is in use: the
    // documents folder itself is stored.
    CustomUserPathController chooser(context, &window);
    // Elsewhere is still the saved folder here, because the block above stored it in the shared
    // config.
    chooser.backToDefaultDidTap();
    EXPECT_EQ(chooser.pathButton()->text().toStdString(), paths.documentsDir + "/赞沃输入法/");
    chooser.saveDidTap();
    EXPECT_EQ(saved().at("DocumentPath"), PlistValue(paths.documentsDir));
    EXPECT_EQ(config.documentFolder(), paths.documentsDir + "/赞沃输入法/");
    chooser.pathButtonDidTap();
    // The button opens the stored folder itself, not the 赞沃输入法 folder inside it that its text
    // shows.
    EXPECT_EQ(workspace.opened.back().toLocalFile().toStdString(), paths.documentsDir);
  }
}

TEST_F(SmallSheetsTest, ResetSheet) {
  QWidget window;
  {
    // Return does not reset: 取消 is the default button.
    ResetController asked(context, &window);
    asked.show();
    // The key is sent to the dialog, which passes Return on to its default button.
    QTest::keyClick(&asked, Qt::Key_Return);
    EXPECT_EQ(asked.result(), QDialog::Rejected);
    EXPECT_TRUE(commands().empty());
  }
  ResetController reset(context, &window);
  reset.resetBootButton();
  EXPECT_EQ(reset.result(), QDialog::Accepted);
  ResetController again(context, &window);
  again.resetCustom();
  // The list covers every sheet of this test, so it also shows that the cancelled one posted
  // nothing.
  EXPECT_THAT(commands(), ElementsAre("resetBootButtons", "resetCustom"));
}

TEST_F(SmallSheetsTest, HelpPane) {
  HelpControllerView help(context);
  help.goToHelp();
  // An ASSERT, because the lines below index the first entry.
  ASSERT_EQ(workspace.opened.size(), 1u);
  EXPECT_TRUE(workspace.opened[0].toLocalFile().endsWith("README.md"));
  EXPECT_TRUE(std::filesystem::exists(workspace.opened[0].toLocalFile().toStdString()));
  // The build names no community link: no button, no alert.
  ASSERT_TRUE(HelpControllerView::communityLinks().empty());
  // isHidden asks about the button itself; isVisible would be false for any child of this pane,
  // which is never shown.
  EXPECT_TRUE(help.communityButton()->isHidden());
  help.goToWeb();
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace zanvo::setting
