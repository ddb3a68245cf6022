/*
 * Checks the routing of settings URLs, first the word lookups alone, then whole URLs sent to a
 * real SettingWindow. The fixture registers recorders for five list editors. Its route helper
 * builds a new window, lets it settle, forgets what was recorded so far, sends one URL and returns
 * the page shown, the editors opened and the commands posted. The tests advance the queue
 * themselves, so the router's half-second delay costs no real waiting. The configuration belongs
 * to the fixture, not the window, so what one URL case sets stays in force for later cases.
 */
#include "ZanvoMac3Setting/shell/url_scheme_processor.h"

#include <QDialog>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/shell/side_list.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;
using testing::Words;

TEST(URLSchemeProcessorWords, HostsAndWords) {
  EXPECT_EQ(URLSchemeProcessor::action("tab"), URLAction::tab);
  EXPECT_EQ(URLSchemeProcessor::action("functions"), URLAction::functions);
  EXPECT_EQ(URLSchemeProcessor::action("reload"), URLAction::reload);
  EXPECT_FALSE(URLSchemeProcessor::action("Tab"));
  EXPECT_EQ(URLSchemeProcessor::command("assistCode"), URLCommand::assistCode);
  EXPECT_EQ(URLSchemeProcessor::command("silence"), URLCommand::silence);
  EXPECT_FALSE(URLSchemeProcessor::command("nine"));
  EXPECT_EQ(URLSchemeProcessor::pageOfWord("one"), 0);
  EXPECT_EQ(URLSchemeProcessor::pageOfWord("eight"), 7);
  // A known command word is not enough here: "puncMap" names an editor, so it has no page number.
  EXPECT_FALSE(URLSchemeProcessor::pageOfWord("puncMap"));
}

// One URL at a time into a fresh window showing its first pane, whose
// editors record that they were opened.
class URLSchemeProcessorTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  URLSchemeProcessorTest() {
    registerBuiltInSheets(editors);
    for (std::string_view id :
         {kSheetCustomCodetable, kSheetExtended, kSheetSilence, kSheetBootButtons, kSheetPuncMap}) {
      // Added under the same ids after registerBuiltInSheets, so that opening one of these editors
      // leaves its id in `opened` and gives an empty dialog.
      editors.add(id, [this, id](SettingContext&, QWidget* parent) -> QDialog* {
        opened.emplace_back(id);
        return new QDialog(parent);
      });
    }
    // The base names "mine" and "小鹤" are the code table and input plan that Routes selects in the
    // configuration; the reload cases depend on both.
    testing::SettingFixture::writeDocument("mine.txt", "甲\ta\n乙\tb\n");
    testing::SettingFixture::writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText());
  }

  struct Outcome {
    int page;        // the page shown at the end
    Words opened;    // editors opened
    Words commands;  // posted to the input method
  };

  // With `windowShown` false the window is still built and shown, but the router's getter returns
  // null, so the returned page tells whether the router left the window alone.
  Outcome route(const std::string& url, bool windowShown = true) {
    opened.clear();
    window = std::make_unique<SettingWindow>(context, bus, defaultPages(), [] {});
    window->show();
    window->windowDidLoad();
    // Opening the window has effects of its own; they must be over before the records are cleared,
    // or they would count as the URL's.
    queue.advance(milliseconds(3000));  // the first pane, and the probe's alert
    dialogs.clear();
    bus.clearPosted();
    URLSchemeProcessor router(queue, [&]() -> SettingWindow* { return windowShown ? window.get() : nullptr; });
    router.route(QString::fromStdString(url));
    // Runs well past kActDelay (500 ms), so the delayed second step happens while the local router
    // still exists.
    queue.advance(milliseconds(2000));
    return {window->lastIndex(), opened, commands()};
  }

  testing::TemplatesOnly resources;
  std::unique_ptr<SettingWindow> window;
  Words opened;
};

// The order of the cases matters, since `config` is shared: "extended" is tried before
// setExtendedDict(true), and "codetable" before setCodeTableVersion(1). Likewise only the first
// visit to the keys pane posts a command for storing defaults.
TEST_F(URLSchemeProcessorTest, Routes) {
  config.setInputPlanName("小鹤");
  config.setCodeTableName("mine");
  config.setStartingMode(1);  // the silent applications' list is on
  const Words reloadTable = {"okToUse",           "closeDatabase",     "configNeedsReload",
                             "configNeedsReload", "needsReloadDBLink", "okToUse"};
  struct Case {
    std::string url;
    int page;
    Words opened;
    Words commands;
    std::function<void()> before = {};
  };
  const std::vector<Case> cases = {
      // The keys pane stores the shortcuts' defaults of a fresh configuration.
      {"zanvomac3://tab/three", 2, {}, {"configNeedsReload"}},
      {"zanvomac3://tab/eight", 7, {}, {}},
      {"zanvomac3://tab/two?x=1#y", 1, {}, {}},
      {"zanvomac3://tab/s/e/v/e/n", 6, {}, {}},
      {"other://tab/four", 3, {}, {}},
      {"zanvomac3://tab/nine", 0, {}, {}},
      {"zanvomac3://tab/silence", 0, {}, {}},
      {"zanvomac3://tab/One", 0, {}, {}},
      {"zanvomac3://TAB/one", 0, {}, {}},
      {"zanvomac3://tabs/two", 0, {}, {}},
      {"zanvomac3:tab/two", 0, {}, {}},
      {"zanvomac3:///two", 0, {}, {}},
      {"not a url", 0, {}, {}},
      {"zanvomac3://functions/one", 1, {}, {}},
      {"zanvomac3://functions/customCodetable", 1, {}, {}, [this] { config.setCustomCodeTableVersion(-1); }},
      {"zanvomac3://functions/customCodetable",
       1,
       {"customCodetable"},
       {},
       [this] { config.setCustomCodeTableVersion(1); }},
      {"zanvomac3://functions/puncMap", 1, {"puncMap"}, {}},
      {"zanvomac3://functions/silence", 1, {"silenceController"}, {}},
      {"zanvomac3://functions/bootButton", 1, {"bootButtonController"}, {}},
      {"zanvomac3://functions/extended", 1, {}, {}},
      {"zanvomac3://functions/extended", 1, {"extendedController"}, {}, [this] { config.setExtendedDict(true); }},
      {"zanvomac3://reload/codetable", 3, {}, {}},
      {"zanvomac3://reload/codetable", 3, {}, reloadTable, [this] { config.setCodeTableVersion(1); }},
      {"zanvomac3://reload/spScheme", 3, {}, {"configNeedsReload", "needReloadPlan"}},
      {"zanvomac3://reload/assistCode", 3, {}, {}},
      {"zanvomac3://reload/eight", 3, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // `before` is empty for most cases, and calling an empty std::function would throw.
    if (c.before) c.before();
    const Outcome outcome = route(c.url);
    EXPECT_EQ(outcome.page, c.page);
    EXPECT_EQ(outcome.opened, c.opened);
    EXPECT_EQ(outcome.commands, c.commands);
  }
}

TEST_F(URLSchemeProcessorTest, NoWindowNoAction) {
  const Outcome outcome = route("zanvomac3://functions/puncMap", false);
  EXPECT_EQ(outcome.page, 0);
  EXPECT_TRUE(outcome.opened.empty());
}

// The second step falls due at 500 ms, but page 7 is chosen at 100 ms, so the page then shown is
// not kFunctionsPage (1) and no editor may open.
TEST_F(URLSchemeProcessorTest, APaneNotShownAfterHalfASecondIsNotActedOn) {
  window = std::make_unique<SettingWindow>(context, bus, defaultPages(), [] {});
  window->show();
  window->windowDidLoad();
  queue.advance(milliseconds(3000));
  opened.clear();
  URLSchemeProcessor router(queue, [&] { return window.get(); });
  router.route("zanvomac3://functions/puncMap");
  // Before the functions pane is up, another page is chosen: no retry.
  queue.advance(milliseconds(100));
  window->selectPage(7);
  queue.advance(milliseconds(2000));
  EXPECT_EQ(window->lastIndex(), 7);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace zanvo::setting
