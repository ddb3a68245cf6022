#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/candidates/testing/test_config.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/indicators/app_touch_bar.h"
#include "ZanvoMac3/indicators/touch_bar_candidates.h"
#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using zanvo::testing::ScopedEnv;
using zanvo::testing::ScratchDir;

// The engine's smart-hint lookup over a fixture "smartHint.db" (a key and
// its hints, "|" between them), in a database object of its own.
class FixtureHints {
 public:
  explicit FixtureHints(const std::map<std::string, std::string>& rows) {
    std::vector<std::string> sql = {"CREATE TABLE \"Hint\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL)"};
    for (const auto& [key, value] : rows) sql.push_back("INSERT INTO Hint VALUES ('" + key + "', '" + value + "')");
    zanvo::testing::runSql(resources_.path() / "smartHint.db", sql);
    // The links open while the folders point here, and stay open after.
    ScopedEnv resourceDir("ZANVO_RESOURCES", resources_.path().string());
    ScopedEnv dataHome("XDG_DATA_HOME", data_.path().string());
    db_.needsReloadDBLink(std::make_shared<zanvo::testing::FakeConfig>());
  }
  ~FixtureHints() { db_.closeDatabase(); }

  std::vector<std::string> operator()(const std::string& key) { return db_.getSmartHint(key); }

 private:
  ScratchDir resources_;
  ScratchDir data_;
  ZEDatabase db_;
};

const std::map<std::string, std::string> kHints = {
    {"今天", "是|的|下午|以后"},
    {"我", "们|是"},
};

class TouchBarTest : public zanvo::testing::ControllerTest {
 protected:
  zanvo::testing::ControllerRig& begin(zanvo::testing::Configure configure = {}) {
    hints = std::make_unique<FixtureHints>(kHints);
    start(std::move(configure));
    TouchBarCandidateServices s;
    s.config = &rig->config();
    s.state = &rig->context().state;
    s.measurer = &measurer;
    s.engine = rig->context().windowContext->engine;
    s.activeBar = [this] { return &rig->window().activeBar(); };
    s.smartHints = [this](const std::string& key) { return (*hints)(key); };
    strip = std::make_unique<TouchBarCandidateController>(s);
    AppTouchBar::Services t;
    t.config = &rig->config();
    t.state = &rig->context().state;
    t.engine = &rig->engine();
    t.window = [this] { return &rig->window(); };
    bar = std::make_unique<AppTouchBar>(t, *strip);
    // The windows and the controller talk to this touch bar.
    rig->context().touchBar = bar.get();
    rig->context().windowContext->listener = bar.get();
    return *rig;
  }

  void TearDown() override {
    if (rig) {
      rig->context().touchBar = nullptr;
      rig->context().windowContext->listener = nullptr;
    }
  }

  candidates::QtTextMeasurer measurer;
  std::unique_ptr<FixtureHints> hints;
  std::unique_ptr<TouchBarCandidateController> strip;
  std::unique_ptr<AppTouchBar> bar;
};

TEST_F(TouchBarTest, AfterACommitTheHintsFollowTheLastWordOrCharacter) {
  zanvo::testing::ControllerRig& rig = begin();
  rig.client().type("jintian");
  EXPECT_FALSE(strip->isThinking());
  EXPECT_TRUE(bar->presented());
  // The strip mirrors the window's page.
  std::vector<std::string> shown;
  for (const auto& cell : rig.window().visibleCandidateCells()) shown.push_back(cell.text.toStdString());
  EXPECT_EQ(strip->candidateCache(), shown);

  rig.client().type(" ");
  ASSERT_EQ(rig.client().text(), "今天");
  EXPECT_TRUE(strip->isThinking());
  EXPECT_THAT(strip->candidateCache(), ElementsAre("是", "的", "下午", "以后"));

  // "今天我": the last token is one character: its hints.
  rig.client().type("wo ");
  ASSERT_EQ(rig.client().text(), "今天我");
  EXPECT_THAT(strip->candidateCache(), ElementsAre("们", "是"));
}

TEST_F(TouchBarTest, AnEmptyTextKeepsTheEntriesAndATapInsertsTheEntryWithoutItsNote) {
  zanvo::testing::ControllerRig& rig = begin();
  rig.client().type("jintian ");
  ASSERT_THAT(strip->candidateCache(), ElementsAre("是", "的", "下午", "以后"));

  // Traditional output with the simplified text beside it.
  rig.config().setS2t(true);
  rig.config().setS2tShowS(true);
  rig.client().setText("");
  strip->showSmartHints();
  EXPECT_THAT(strip->candidateCache(), ElementsAre("是（是）", "的（的）", "下午（下午）", "以後（以后）"));
  // Labelled again, not annotated twice.
  strip->showSmartHints();
  EXPECT_EQ(strip->candidateCache()[3], "以後（以后）");

  strip->didSelectItemAtIndex(3);
  EXPECT_EQ(rig.client().text(), "以後");
  EXPECT_TRUE(strip->isThinking());
}

TEST_F(TouchBarTest, TappingAMirroredItemCommitsThatCandidate) {
  zanvo::testing::ControllerRig& rig = begin();
  rig.client().type("jintian");
  const std::vector<candidates::VisibleCandidate> cells = rig.window().visibleCandidateCells();
  ASSERT_GE(cells.size(), 2u);
  strip->didHighlightItemAtIndex(1);
  EXPECT_EQ(rig.window().selectedIndex(), 1);
  EXPECT_EQ(strip->viewForItemAtIndex(1)->background, TouchBarCandidateController::selectedBackGroundColor());
  EXPECT_EQ(strip->viewForItemAtIndex(0)->background, TouchBarCandidateController::unSelectedBackGroundColor());
  strip->didSelectItemAtIndex(1);
  EXPECT_EQ(rig.client().text(), cells[1].candidateContent.toStdString());
  // The commit hid the window: the strip turned to hints.
  EXPECT_TRUE(strip->isThinking());
}

TEST_F(TouchBarTest, TheButtonsFollowTheControllerAndActOnIt) {
  zanvo::testing::ControllerRig& rig = begin();
  EXPECT_EQ(bar->enchButtonTitle(), "中");
  EXPECT_EQ(bar->s2tButtonTitle(), "简");
  bar->touchBarEnChChange();
  EXPECT_TRUE(rig.controller().englishMode());
  EXPECT_EQ(bar->enchButtonTitle(), "En");
  bar->s2t();
  EXPECT_TRUE(rig.config().s2t());
  EXPECT_EQ(bar->s2tButtonTitle(), "繁");

  // Deactivation dismisses the bar.
  auto other = rig.newClient("other");
  other->focusIn();
  EXPECT_FALSE(bar->presented());
  EXPECT_EQ(bar->platformCalls().back(), "minimizeSystemModalTouchBar groupTouchBar");
}

TEST_F(TouchBarTest, WithTheSettingOffTheBarNeverComesButDismissingStillMinimises) {
  zanvo::testing::ControllerRig& rig = begin([](ConfigManager& c) { c.setTouchBarSupport(false); });
  rig.client().type("jintian ");
  EXPECT_FALSE(bar->presented());
  EXPECT_EQ(strip->reloads(), 0);
  EXPECT_THAT(bar->platformCalls(), IsEmpty());
  bar->dismissTouchBar();
  EXPECT_THAT(bar->platformCalls(), ElementsAre("minimizeSystemModalTouchBar groupTouchBar"));
}

TEST_F(TouchBarTest, TheControlStripButtonBringsTheBarBack) {
  zanvo::testing::ControllerRig& rig = begin();
  bar->showControlStripItem();
  std::optional<TouchBarItem> vorni = bar->makeItemForIdentifier(AppTouchBar::kVorniIdentifier);
  ASSERT_TRUE(vorni);
  EXPECT_EQ(vorni->title, "赞");
  EXPECT_EQ(vorni->action, "showTouchBar:");
  EXPECT_EQ(bar->makeItemForIdentifier("com.example.other"), std::nullopt);
  EXPECT_EQ(bar->makeItemForIdentifier(AppTouchBar::kCandidateIdentifier)->kind, TouchBarItem::Kind::Strip);
  bar->showTouchBar();
  EXPECT_TRUE(bar->presented());
  EXPECT_THAT(bar->platformCalls(),
              ElementsAre("DFRSystemModalShowsCloseBoxWhenFrontMost true",
                          "DFRElementSetControlStripPresenceForIdentifier com.qerdo.inputmethod.ZanvoMac3.Vorni true",
                          "presentSystemModalTouchBar groupTouchBar com.qerdo.inputmethod.ZanvoMac3.Vorni"));
  (void)rig;
}

TEST_F(TouchBarTest, EscEndsTheCompositionAndDismisses) {
  zanvo::testing::ControllerRig& rig = begin();
  rig.client().type("jintian");
  ASSERT_TRUE(rig.window().isVisible());
  bar->esc();
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_FALSE(rig.window().isVisible());
  EXPECT_EQ(rig.context().state.selectedCandidateText, "");
  EXPECT_FALSE(bar->presented());
}

// A candidate window that shows fixed texts and records what it is asked.
class FakeBar final : public candidates::CandidateBar {
 public:
  explicit FakeBar(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  void setFontSize(candidates::FontSize) override {}
  candidates::FontSize fontSize() const override { return candidates::FontSize::s16; }
  void setAlphaIndex(bool) override {}
  bool alphaIndex() const override { return false; }
  void showCandidates(const ImClient*, const QString&, bool) override {}
  bool isVisible() const override { return true; }
  void reloadCells() override {}
  void hide() override {}
  bool nextPage() override { return false; }
  bool previousPage() override { return false; }
  int selectedIndex() const override { return 0; }
  int currentPage() const override { return 0; }
  int currentPageStart() const override { return 0; }
  std::vector<candidates::VisibleCandidate> visibleCandidateCells() const override {
    std::vector<candidates::VisibleCandidate> cells;
    for (const std::string& t : texts_) {
      const QString text = QString::fromStdString(t);
      cells.push_back({static_cast<int>(cells.size()), QString(), text, text});
    }
    return cells;
  }
  void selectCandidate(int index) override { log.push_back("select " + std::to_string(index)); }
  void commitSelected() override { log.push_back("commit"); }

  std::vector<std::string> log;

 private:
  std::vector<std::string> texts_;
};

// Without the rig: the strip's own rules.
class StripTest : public ::testing::Test {
 protected:
  TouchBarCandidateController& make(std::vector<std::string> shown = {}) {
    window = std::make_unique<FakeBar>(std::move(shown));
    TouchBarCandidateServices s;
    s.config = &config;
    s.state = &state;
    s.measurer = &measurer;
    s.activeBar = [this] { return window.get(); };
    s.smartHints = [this](const std::string& key) {
      asked.push_back(key);
      return std::vector<std::string>{"x"};
    };
    strip = std::make_unique<TouchBarCandidateController>(s);
    return *strip;
  }

  candidates::testing::TestConfig config;
  ControllerState state;
  // A 16-pixel character measures 8.
  candidates::FixedTextMeasurer measurer{0.5, 1.2};
  std::vector<std::string> asked;
  std::unique_ptr<FakeBar> window;
  std::unique_ptr<TouchBarCandidateController> strip;
};

TEST_F(StripTest, NoControllerGivesTheSixteenDefaults) {
  TouchBarCandidateController& s = make();
  s.showSmartHints();
  EXPECT_THAT(s.candidateCache(), ElementsAre("我", "你", "在", "这", "一", "不", "是", "有", "我们", "今天", "就",
                                              "好", "他", "那", "但", "也"));
  EXPECT_TRUE(s.isThinking());
  EXPECT_EQ(s.cells().size(), 16u);
  EXPECT_THAT(asked, IsEmpty());
  // Without a client a tap goes to the candidate window.
  s.didSelectItemAtIndex(2);
  EXPECT_THAT(window->log, ElementsAre("select 2", "commit"));
}

TEST_F(StripTest, WithTheSettingOffTheStripStaysAsItWas) {
  config.setTouchBarSupport(false);
  TouchBarCandidateController& s = make({"中国"});
  s.showSmartHints();
  s.showWindowCandidates();
  EXPECT_EQ(s.reloads(), 0);
  EXPECT_FALSE(s.isThinking());
  EXPECT_THAT(s.candidateCache(), IsEmpty());
}

TEST_F(StripTest, ItemWidths) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::vector<double> widths;
  };
  const Case cases[] = {
      {"one label fills the strip", {"中国"}, {490}},
      {"short labels share the width", {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"},
       std::vector<double>(10, 49)},
      {"a long label is its width + 30", {"这是一个很长很长的候选词组合", "a", "b", "c", "d"}, {142, 98, 98, 98, 98}},
  };
  for (const Case& c : cases) {
    TouchBarCandidateController& s = make(c.labels);
    s.showWindowCandidates();
    ASSERT_EQ(s.numberOfItems(), static_cast<int>(c.widths.size())) << c.name;
    for (int i = 0; i < s.numberOfItems(); ++i) {
      EXPECT_DOUBLE_EQ(s.sizeForItemAtIndex(i).width, c.widths[static_cast<size_t>(i)]) << c.name << " " << i;
      EXPECT_EQ(s.sizeForItemAtIndex(i).height, 60);
    }
  }
}

TEST_F(StripTest, HighlightsMoveAndFinishingClearsThem) {
  TouchBarCandidateController& s = make({"甲", "乙", "丙"});
  s.showWindowCandidates();
  s.didHighlightItemAtIndex(2);
  s.didHighlightItemAtIndex(1);
  EXPECT_EQ(s.lastHighlightIndex(), 1);
  EXPECT_EQ(s.viewForItemAtIndex(2)->background, TouchBarCandidateController::unSelectedBackGroundColor());
  EXPECT_EQ(s.viewForItemAtIndex(1)->background, TouchBarCandidateController::selectedBackGroundColor());
  EXPECT_THAT(window->log, ElementsAre("select 2", "select 1"));
  s.didFinishInteracting();
  EXPECT_EQ(s.viewForItemAtIndex(1)->background, TouchBarCandidateController::unSelectedBackGroundColor());
  // A reload keeps the index.
  s.showWindowCandidates();
  EXPECT_EQ(s.lastHighlightIndex(), 1);
}

TEST_F(StripTest, AccessibilityTitleIsTheScreenReadersReading) {
  MyTouchBarCell cell{"你好", TouchBarCandidateController::unSelectedBackGroundColor()};
  config.setVoiceOverReadStyle(2);
  EXPECT_EQ(cell.accessibilityTitle(config), "你好，");
  // A style that reads nothing falls back to the text itself; only an
  // empty title has none.
  config.setVoiceOverReadStyle(9);
  EXPECT_EQ(cell.accessibilityTitle(config), "你好");
  EXPECT_EQ((MyTouchBarCell{"", {}}).accessibilityTitle(config), std::nullopt);
}

TEST_F(TouchBarTest, TheGroupBarMakesAnItemForEachDefaultIdentifier) {
  begin();
  // The system draws the fixed spaces: they make no item of ours; every
  // other identifier does, and the strip comes last.
  std::vector<TouchBarItem> made;
  int spaces = 0;
  for (const std::string& identifier : AppTouchBar::defaultItemIdentifiers()) {
    std::optional<TouchBarItem> item = bar->makeItemForIdentifier(identifier);
    if (identifier == AppTouchBar::kFixedSpaceLarge) {
      EXPECT_EQ(item, std::nullopt);
      ++spaces;
    } else {
      ASSERT_TRUE(item) << identifier;
      EXPECT_EQ(item->identifier, identifier);
      made.push_back(*item);
    }
  }
  EXPECT_EQ(spaces, 2);
  using Kind = TouchBarItem::Kind;
  EXPECT_THAT(made, ElementsAre(TouchBarItem{AppTouchBar::kS2tIdentifier, Kind::Button, "简", "s2t:"},
                                TouchBarItem{AppTouchBar::kEnchIdentifier, Kind::Button, "中", "touchBarEnChChange:"},
                                TouchBarItem{AppTouchBar::kCandidateIdentifier, Kind::Strip, {}, {}}));
  // The control-strip button is not part of the group bar.
  EXPECT_THAT(AppTouchBar::defaultItemIdentifiers(),
              ::testing::Not(::testing::Contains(std::string(AppTouchBar::kVorniIdentifier))));
}

}  // namespace
}  // namespace zanvo::indicators
