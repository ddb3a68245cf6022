/*
 * Drives the settings window, and in two tests the whole SettingApp, on the fixture's queue, whose
 * clock moves when a test calls advance(). open() builds the window, loads it and lets the first
 * pane arrive, so 10 ms of the probe's 3 s have passed when it returns. Tests with an
 * AnsweringInputMethod get their pong and see no alert; the others post replies themselves or let
 * the time run out. Dialogs, launches and quits are recorded by the fixture and checked
 * afterwards.
 */
#include "ZanvoMac3Setting/shell/setting_window.h"

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/help_controller_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"
#include "ZanvoMac3Setting/shell/side_list.h"
#include "ZanvoMac3Setting/shell/theme.h"
#include "ZanvoMac3Setting/shell/touch_bar_model.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "config/settings_command_receiver.h"
#include "engine/testing/scoped_env.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The input method's end, in this process: answers "ping" with "pong".
class AnsweringInputMethod : public SettingsCommandHandler {
 public:
  // receiver_ does the answering over the bus, so the object has to be alive before open() sends
  // the ping, and the handler methods can do nothing.
  explicit AnsweringInputMethod(CommandBus& bus) : receiver_(bus, *this) {}
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  bool accessTrusted() override { return true; }

 private:
  SettingsCommandReceiver receiver_;
};

class SettingWindowTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  SettingWindowTest() { registerBuiltInSheets(editors); }

  // A shown window with its first pane in place.
  SettingWindow& open(std::vector<SettingWindow::PaneFactory> pages = defaultPages()) {
    // When a loop calls open() again, the new window is constructed first and the earlier one
    // destroyed on assignment.
    window = std::make_unique<SettingWindow>(context, bus, std::move(pages), [this] { ++quits; });
    // Answers within the call and reads the member at that moment, so a test need only set listing
    // before the probe's time is up.
    window->setListingCheck([this](QObject*, std::function<void(IBusListing)> done) { done(listing); });
    // Replaces the path the constructor worked out from this test program's own directory, which
    // could otherwise steer every alert to the one for builds.
    window->setBuiltInputMethod(builtInputMethod);
    window->show();
    window->windowDidLoad();
    // Loading only posts the first page's display; this step carries it out.
    queue.advance(SideList::kShowDelay);
    return *window;
  }
  QWidget* shown() const { return window->content()->currentShowingView(); }

  testing::TemplatesOnly resources;
  std::unique_ptr<SettingWindow> window;
  // Installed unless a test runs it from a build.
  std::string builtInputMethod;
  int quits = 0;
  // What IBus answers when the probe goes unanswered.
  IBusListing listing = IBusListing::noDaemon;
};

// Panes that count how many were made.
std::vector<SettingWindow::PaneFactory> countingPages(std::vector<int>& made) {
  std::vector<SettingWindow::PaneFactory> pages;
  for (int i = 0; i < 8; ++i) {
    // made is held by reference and has to outlive the window, while i is copied so that each
    // factory keeps its own number.
    pages.push_back([&made, i](SettingContext& context) -> SettingUI* {
      made.push_back(i);
      auto* pane = new PlaceholderPane(context, QString::number(i), {});
      pane->setObjectName(QString("pane %1").arg(i));
      return pane;
    });
  }
  return pages;
}

TEST_F(SettingWindowTest, TheFirstPaneComesAtOnceLaterOnesFade) {
  AnsweringInputMethod im(bus);
  std::vector<int> made;
  ::testing::internal::CaptureStdout();
  open(countingPages(made));
  // Seven of the eight factories have not run: a pane is made when its page is shown, not when the
  // window is built.
  EXPECT_THAT(made, ElementsAre(0));
  EXPECT_EQ(window->lastIndex(), 0);
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->objectName(), "pane 0");
  EXPECT_EQ(window->content()->scrollArea()->widget(), shown());

  window->selectPage(5);
  queue.advance(SideList::kShowDelay);
  EXPECT_THAT(made, ElementsAre(0, 5));
  EXPECT_EQ(window->lastIndex(), 5);
  EXPECT_EQ(shown()->objectName(), "pane 0") << "until the fade-out ends the old pane is current";
  // A change of pane takes two fades, the old one out and then the new one in, hence the two steps
  // of kFadeDuration.
  queue.advance(ContentContainer::kFadeDuration);
  EXPECT_EQ(shown()->objectName(), "pane 5");
  EXPECT_DOUBLE_EQ(opacityOf(shown()), 0.0) << "fading in";
  queue.advance(ContentContainer::kFadeDuration);
  EXPECT_DOUBLE_EQ(opacityOf(shown()), 1.0);

  // Selecting the selected row makes no pane.
  window->selectPage(5);
  // selectRow() returns early for the row already selected, so nothing is posted and no factory
  // runs, however long the wait.
  queue.advance(milliseconds(500));
  EXPECT_THAT(made, ElementsAre(0, 5));

  // Out of range: only the console line.
  window->showPage(8);
  window->showPage(-1);
  EXPECT_THAT(made, ElementsAre(0, 5));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "show view: 0\nshow view: 5\nshow view: 8\nshow view: -1\n");
}

TEST_F(SettingWindowTest, OfTwoPanesWithinTheFadeTheLaterStays) {
  AnsweringInputMethod im(bus);
  std::vector<int> made;
  open(countingPages(made));
  window->selectPage(1);
  queue.advance(SideList::kShowDelay);
  // Counted from selectPage(1), page 1 begins its change at 10 ms. After this step the clock
  // stands at 110 ms, and page 2 begins its change at 120 ms, while the first fade-out is still
  // running.
  queue.advance(milliseconds(100));
  window->selectPage(2);
  queue.advance(SideList::kShowDelay);
  // The clock reaches 160 ms, 150 ms after page 1 began its change. The next step reaches 270 ms,
  // 150 ms after page 2 began its own.
  queue.advance(milliseconds(40));  // the first fade-out ends: pane 1 comes
  EXPECT_EQ(shown()->objectName(), "pane 1");
  queue.advance(milliseconds(110));  // the second ends: pane 2 replaces it
  EXPECT_EQ(shown()->objectName(), "pane 2");
  queue.advance(milliseconds(500));
  EXPECT_EQ(shown()->objectName(), "pane 2");
  EXPECT_EQ(window->content()->scrollArea()->widget(), shown());
  // Carries out deletions pending from deleteLater, as no event loop runs here to do it. A
  // replaced pane still waiting would be counted below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->findChildren<PlaceholderPane*>().size(), 1) << "the panes replaced are gone";
}

TEST_F(SettingWindowTest, HighlightMoves) {
  AnsweringInputMethod im(bus);
  std::vector<int> made;
  open(countingPages(made));
  SideList& list = *window->sideList();
  EXPECT_EQ(list.rowCount(), 8);
  EXPECT_EQ(list.cell(0)->title(), "界面设定");
  EXPECT_EQ(list.cell(7)->title(), "帮助");
  EXPECT_EQ(list.accessibleName(), "功能菜单");
  EXPECT_EQ(list.cell(3)->height(), SideList::kRowHeight);
  // The side list marks row 0 as highlighted in its constructor, before any row is selected.
  EXPECT_EQ(list.lastHighlightedRow(), 0);
  EXPECT_NE(list.cell(0)->highlightColor().alpha(), 0) << "row 0 carries the highlight at load";

  window->selectPage(1);
  // Longer than the 0.3 s move, so the change from row 0 to row 1 is over and both cells are at
  // rest before the next one starts.
  queue.advance(milliseconds(400));
  // 1 -> 5: the old one leaves downwards, the new one comes from above.
  window->selectPage(5);
  SideListCell* from = list.cell(1);
  SideListCell* to = list.cell(5);
  // The start offset and the accessibility flags are set within selectPage() itself, so they can
  // be read before the queue advances.
  EXPECT_DOUBLE_EQ(to->highlightOffset(), SideListCell::kAboveOffset);
  EXPECT_TRUE(to->isAccessibilitySelected());
  EXPECT_FALSE(from->isAccessibilitySelected());
  queue.advance(milliseconds(299));
  EXPECT_DOUBLE_EQ(to->highlightOffset(), SideListCell::kAboveOffset) << "the end comes at 0.3 s";
  queue.advance(milliseconds(1));
  EXPECT_DOUBLE_EQ(to->highlightOffset(), SideListCell::kRestingOffset);
  EXPECT_DOUBLE_EQ(from->highlightOffset(), SideListCell::kRestingOffset) << "back to rest after leaving";
  EXPECT_EQ(from->highlightColor().alpha(), 0);
  EXPECT_NE(to->highlightColor().alpha(), 0);
  EXPECT_EQ(list.lastHighlightedRow(), 5);
  EXPECT_EQ(list.lastHighlightedCell(), to);

  // 5 -> 1: the mirror values.
  window->selectPage(1);
  // from is the cell of row 1, which is now the one arriving. Moving up, it starts below its
  // resting place, where the cell in the move down started above.
  EXPECT_DOUBLE_EQ(from->highlightOffset(), SideListCell::kBelowOffset);
  queue.advance(milliseconds(300));
  EXPECT_DOUBLE_EQ(from->highlightOffset(), SideListCell::kRestingOffset);

  // The highlighted row again: nothing moves.
  EXPECT_TRUE(list.shouldSelectRow(1));
  EXPECT_DOUBLE_EQ(from->highlightOffset(), SideListCell::kRestingOffset);

  // A row the list has no cell for: the old highlight leaves, none is drawn.
  EXPECT_TRUE(list.shouldSelectRow(12));
  EXPECT_EQ(list.lastHighlightedCell(), nullptr);
  EXPECT_EQ(list.lastHighlightedRow(), 12);
}

TEST_F(SettingWindowTest, AnEmptyPaneIsTwentyHigh) {
  SettingUI pane(context);
  // The top and bottom margins of 10 make 20; the stretch, the only item in the layout, adds no
  // height.
  EXPECT_EQ(pane.sizeHint().height(), 20);
  PlaceholderPane filled(context, "x", "y");
  EXPECT_GT(filled.sizeHint().height(), 20);
}

TEST_F(SettingWindowTest, TouchBar) {
  AnsweringInputMethod im(bus);
  std::vector<int> made;
  open(countingPages(made));
  TouchBarModel& bar = window->touchBar();
  EXPECT_THAT(TouchBarModel::identifiers(), ElementsAre("one", "two", "three", "four", "five", "six", "seven"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(bar.makeItem("one"), "界面设定");
  EXPECT_EQ(bar.makeItem("seven"), "备份恢复");
  EXPECT_EQ(bar.makeItem("eight"), "");
  ::testing::internal::GetCapturedStdout();
  for (int i = 0; i < 7; ++i) {
    bar.selectedTab(SettingWindow::nameList()[i]);
    // Well past the 10 ms after which showPage() sets lastIndex_. In the first round row 0 is
    // already selected, so its index dates from open().
    queue.advance(milliseconds(400));
    EXPECT_EQ(window->lastIndex(), i);
  }
  // Neither word leads to a page, so the index stays at the 6 left by the last round of the loop.
  bar.selectedTab("帮助");
  bar.selectedTab("");
  queue.advance(milliseconds(400));
  EXPECT_EQ(window->lastIndex(), 6) << "help has no button";
}

TEST_F(SettingWindowTest, AnAnsweringInputMethodMeansNoAlert) {
  AnsweringInputMethod im(bus);
  open();
  // Exactly one ping goes out at load, and its answer is already in when open() returns.
  EXPECT_THAT(commands(), ElementsAre("ping"));
  EXPECT_TRUE(window->probe().answered());
  // Runs past the 3 s limit, so an alert that was merely pending would show up here.
  queue.advance(milliseconds(5000));
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(workspace.launched.empty());
}

TEST_F(SettingWindowTest, AnAnswerAt2900MillisecondsIsInTime) {
  open();
  // The probe started at load and open() has used up 10 ms since, so a delay of 2890 ms puts the
  // answer at 2900 ms on the probe's clock.
  queue.postAfter(milliseconds(2900) - SideList::kShowDelay, [this] {
    bus.post({std::string(kSettingsReplyChannel), "pong", {}});
  });
  queue.advance(milliseconds(5000));
  EXPECT_TRUE(dialogs.shown().empty());
  // A late second answer changes nothing.
  bus.post({std::string(kSettingsReplyChannel), "pong", {}});
  EXPECT_EQ(quits, 0);
}

// Where the desktop lists input sources (GNOME) the alert sends the user
// there, elsewhere to IBus's preferences or "ibus engine zanvo", and
// ibus-setup starts; under sway, where its list reaches no panel, it names
// the line that chooses the engine there, and starts nothing.
TEST_F(SettingWindowTest, NoAnswerShowsTheAlertThenSetupAndQuit) {
  enum Advice { kInputSources, kIBusSetup, kSwayLine };
  struct Case {
    std::optional<std::string> desktop;
    std::optional<std::string> swaySocket;
    Advice advice;
  };
  const Case cases[] = {
      {"GNOME", std::nullopt, kInputSources},
      {"ubuntu:GNOME", std::nullopt, kInputSources},
      {"sway", std::nullopt, kSwayLine},
      {std::nullopt, "/run/user/1000/sway-ipc.1000.1234.sock", kSwayLine},
      {"KDE", std::nullopt, kIBusSetup},
      {std::nullopt, std::nullopt, kIBusSetup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop.value_or("(none)") + (c.swaySocket ? " with SWAYSOCK" : ""));
    // Both variables have to stay set until the sheet is built at 3 s, as the window reads them
    // then and not when it opens.
    zanvo::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    zanvo::testing::ScopedEnv swaySocket("SWAYSOCK", c.swaySocket);
    // The cases share one fixture, so what the previous case recorded is cleared before the next
    // window opens.
    dialogs.clear();
    workspace.launched.clear();
    quits = 0;
    open();
    // Takes effect although the window is already loaded, because the path is read only when the
    // advice is put together.
    window->setInstalledInputMethod("/opt/zanvo/lib/zanvo/ZanvoMac3");
    bus.post({std::string(kSettingsReplyChannel), "checkAccess", {}});  // not the answer
    queue.advance(milliseconds(2999) - SideList::kShowDelay);           // 2.999 s after the load
    EXPECT_TRUE(dialogs.shown().empty());
    queue.advance(milliseconds(1));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const ScriptedDialogs::Shown& alert = dialogs.shown()[0];
    EXPECT_TRUE(alert.sheet);
    EXPECT_EQ(alert.parent, window.get());
    EXPECT_EQ(alert.alert.style, AlertStyle::critical);
    EXPECT_EQ(alert.alert.message, "输入法尚未启动！");
    const std::string advice = alert.alert.informative.toStdString();
    const std::string swayLine =
        "\nexec ibus-daemon -drx --panel=\"/bin/sh -c '/opt/zanvo/lib/zanvo/ZanvoMac3 --select'\"\n";
    if (c.advice == kInputSources) {
      EXPECT_EQ(advice, "请先在系统“输入源”中添加并启用赞沃输入法，确保能用赞沃输入法输入，然后再试。");
    } else {
      EXPECT_THAT(advice, Not(HasSubstr("系统“输入源”中")));
      EXPECT_THAT(advice, HasSubstr("“ibus engine zanvo”"));
      // Comparing the two truth values checks both directions: the sway line has to be there in
      // the sway cases and absent in the ibus-setup ones. The next line does the same for the
      // preferences.
      EXPECT_EQ(advice.find(swayLine) != std::string::npos, c.advice == kSwayLine) << advice;
      EXPECT_EQ(advice.find("IBus 首选项（ibus-setup）") != std::string::npos, c.advice == kIBusSetup) << advice;
    }
    EXPECT_EQ(quits, 0) << "not before the alert is dismissed";
    bus.post({std::string(kSettingsReplyChannel), "pong", {}});  // too late
    // Presses the only button, which runs the sheet's callback: first the launch, if there is one,
    // then quit.
    dialogs.answer(0);
    if (c.advice == kSwayLine) {
      EXPECT_TRUE(workspace.launched.empty()) << "ibus-setup's list reaches no panel there";
    } else {
      ASSERT_EQ(workspace.launched.size(), 1u);
      EXPECT_EQ(workspace.launched[0], (desk::FakeWorkspace::Launch{"ibus-setup", {}}));
    }
    EXPECT_EQ(quits, 1);
  }
}

TEST_F(SettingWindowTest, AnEngineIBusDoesNotListIsSaidSoWithoutSetup) {
  listing = IBusListing::notListed;
  open();
  // The file is read when the sheet is built, so setting it after the load is early enough.
  window->setComponentFile("/home/u/.local/share/ibus/component/zanvomac3.xml");
  queue.advance(milliseconds(3000));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const ScriptedDialogs::Shown& alert = dialogs.shown()[0];
  EXPECT_TRUE(alert.sheet);
  EXPECT_EQ(alert.alert.style, AlertStyle::critical);
  EXPECT_EQ(alert.alert.message, "IBus 的输入法列表里没有赞沃输入法");
  // The expected text comes from the same function the window calls, so this checks the arguments
  // the window passes, not the wording.
  EXPECT_EQ(alert.alert.informative,
            notListedAdvice("/home/u/.local/share/ibus/component/zanvomac3.xml", ZANVO_IBUS_OWN_COMPONENTS));
  dialogs.answer(0);
  EXPECT_TRUE(workspace.launched.empty()) << "ibus-setup cannot add an engine IBus does not know";
  EXPECT_EQ(quits, 1);
}

// From a build the input method is in no list of IBus's, whatever IBus
// answers: the build's own program is what starts it.
TEST_F(SettingWindowTest, FromABuildTheAlertSaysToStartTheBuildsInputMethod) {
  // The three answers give the same sheet because showAlert() looks at the build's path first and
  // then never asks for the listing.
  for (const IBusListing answer : {IBusListing::noDaemon, IBusListing::notListed, IBusListing::listed}) {
    SCOPED_TRACE(static_cast<int>(answer));
    listing = answer;
    // Has to be set before open(), which copies it into the window.
    builtInputMethod = "/src/zanvo/build/ZanvoMac3/ZanvoMac3";
    dialogs.clear();
    workspace.launched.clear();
    quits = 0;
    open();
    queue.advance(milliseconds(3000));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const ScriptedDialogs::Shown& alert = dialogs.shown()[0];
    EXPECT_TRUE(alert.sheet);
    EXPECT_EQ(alert.alert.message, "输入法尚未启动！");
    const std::string advice = alert.alert.informative.toStdString();
    EXPECT_THAT(advice, HasSubstr("“/src/zanvo/build/ZanvoMac3/ZanvoMac3”"));
    EXPECT_THAT(advice, HasSubstr("make run"));
    EXPECT_THAT(advice, Not(HasSubstr("ibus write-cache")));
    EXPECT_THAT(advice, Not(HasSubstr("输入源")));
    dialogs.answer(0);
    EXPECT_TRUE(workspace.launched.empty()) << "ibus-setup cannot add a build's input method";
    EXPECT_EQ(quits, 1);
  }
}

TEST_F(SettingWindowTest, OnlyTheFirstUrlIsRoutedHalfASecondLater) {
  AnsweringInputMethod im(bus);
  // The app makes its own window, so the fixture's window member stays null in this test.
  SettingApp app(context, bus, defaultPages(), [this] { ++quits; });
  app.launch({"zanvomac3://tab/three", "zanvomac3://tab/eight"});
  queue.advance(SideList::kShowDelay);
  EXPECT_EQ(app.window()->lastIndex(), 0);
  // With the 10 ms above this makes 499 ms since launch, and the selection is still the first row.
  // The next millisecond completes the half second.
  queue.advance(milliseconds(489));
  EXPECT_EQ(app.window()->sideList()->selectedRow(), 0);
  queue.advance(milliseconds(1));
  // "three" is the third page, row 2 counted from 0. The second address, which would have given
  // row 7, is ignored.
  EXPECT_EQ(app.window()->sideList()->selectedRow(), 2);
  queue.advance(milliseconds(1000));
  EXPECT_EQ(app.window()->lastIndex(), 2);
  // An empty list is accepted and does not keep the next call from being routed.
  app.openUrls({});
  app.openUrls({"zanvomac3://tab/eight"});
  queue.advance(milliseconds(1000));
  EXPECT_EQ(app.window()->lastIndex(), 7);
  EXPECT_NE(qobject_cast<HelpControllerView*>(app.window()->content()->currentShowingView()), nullptr);
  app.window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(quits, 1) << "closing the window ends the program";
}

TEST_F(SettingWindowTest, EachAppearanceChangeRefreshesASecondLater) {
  AnsweringInputMethod im(bus);
  SettingApp app(context, bus, defaultPages(), [] {});
  config.setSkinColor(0);
  app.launch({});
  int themeChanges = 0;
  QObject::connect(&Theme::instance(), &Theme::themeChanged, &app, [&] { ++themeChanges; });
  EXPECT_FALSE(candidates::isDark());
  appearance.setDark(true);
  // The changes come at 0 and 600 ms. The clock then reads 999 ms before the first refresh, 1000
  // ms at it, and 1600 ms at the second.
  queue.advance(milliseconds(600));
  // Setting the same value again still counts as a change and schedules its own refresh.
  appearance.setDark(true);
  queue.advance(milliseconds(399));
  EXPECT_EQ(themeChanges, 0);
  EXPECT_FALSE(candidates::isDark());
  queue.advance(milliseconds(1));
  EXPECT_EQ(themeChanges, 1);
  EXPECT_TRUE(candidates::isDark());
  queue.advance(milliseconds(600));
  EXPECT_EQ(themeChanges, 2) << "each change its own refresh";
  // The side list and the container follow over 0.3 s.
  queue.advance(milliseconds(300));
  EXPECT_EQ(app.window()->sideList()->background(), Theme::background());
  EXPECT_EQ(app.window()->content()->background(), Theme::background());
  // With skinColor 3 the flag is the opposite of the desktop.
  config.setSkinColor(3);
  appearance.setDark(false);
  queue.advance(milliseconds(1000));
  // The desktop has just gone light, so under skinColor 3 the flag reads dark; under skinColor 0
  // above it followed the desktop.
  EXPECT_TRUE(candidates::isDark());
}

}  // namespace
}  // namespace zanvo::setting
