#include "ZanvoMac3/indicators/mode_hint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/candidates/testing/caret_client.h"
#include "ZanvoMac3/candidates/testing/test_config.h"
#include "ZanvoMac3/indicators/hint_window.h"
#include "ZanvoMac3/indicators/text_hint_surface.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/imhost/manual_main_queue.h"

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using candidates::testing::CaretClient;

// Keeps what the hint did to its window.
class RecordingSurface final : public HintSurface {
 public:
  void setPicture(const HintPicture& p, bool isDark) override {
    picture = p.text;
    dark = isDark;
  }
  void place(const desk::UpRect& f) override { frame = f; }
  double alpha() const override { return alpha_; }
  void setAlpha(double a) override { alpha_ = a; }
  void orderFront() override { ++fronts; }

  std::string picture;
  bool dark = false;
  desk::UpRect frame;
  int fronts = 0;

 private:
  double alpha_ = 0;
};

class ModeHintTest : public ::testing::Test {
 protected:
  ModeHintTest() {
    ModeHintContext c;
    c.config = &config;
    c.screens = &screens;
    c.screenReader = &reader;
    c.queue = &queue;
    c.playSound = [this](const std::string& name) { sounds.push_back(name); };
    c.isDark = [this] { return dark; };
    hint = std::make_unique<ModeHint>(c, [this] {
      auto s = std::make_unique<RecordingSurface>();
      surface = s.get();
      return s;
    });
  }

  candidates::testing::TestConfig config;
  desk::FixedScreens screens{{{0, 0, 1280, 1024}}, {640, 512}};
  desk::FixedScreenReader reader{false};
  ManualMainQueue queue;
  std::vector<std::string> sounds;
  bool dark = false;
  RecordingSurface* surface = nullptr;
  std::unique_ptr<ModeHint> hint;
};

TEST_F(ModeHintTest, TwoHintsApartKeepTheWindowUntilSevenTenthsAfterTheSecond) {
  hint->showHint("En", nullptr);
  EXPECT_EQ(surface->alpha(), 0);
  queue.advance(150ms);
  EXPECT_EQ(surface->alpha(), 1);

  queue.advance(150ms);  // 0.3 s
  hint->showHint("中", nullptr);
  EXPECT_EQ(hint->windowChangeCount(), 2);
  queue.advance(150ms);
  EXPECT_EQ(surface->alpha(), 1);

  // The first hint's step comes at 0.7 s and does nothing.
  queue.advance(250ms);  // 0.7 s
  EXPECT_EQ(hint->windowChangeCount(), 1);
  EXPECT_EQ(surface->alpha(), 1);
  queue.advance(299ms);  // 0.999 s
  EXPECT_EQ(surface->alpha(), 1);

  // 0.7 s after the second hint the window fades out over 0.15 s.
  queue.advance(1ms);
  EXPECT_EQ(hint->windowChangeCount(), 0);
  queue.advance(75ms);
  EXPECT_GT(surface->alpha(), 0);
  EXPECT_LT(surface->alpha(), 1);
  queue.advance(75ms);
  EXPECT_EQ(surface->alpha(), 0);
  EXPECT_EQ(queue.queuedCount(), 0u);
}

TEST_F(ModeHintTest, AHintDuringTheFadeOutShowsAgainAndFadesLater) {
  hint->showHint("En", nullptr);
  queue.advance(770ms);  // fading out
  const double fading = surface->alpha();
  EXPECT_LT(fading, 1);
  hint->showHint("中", nullptr);
  queue.advance(150ms);
  EXPECT_EQ(surface->alpha(), 1);
  queue.advance(549ms);
  EXPECT_EQ(surface->alpha(), 1);
  queue.advance(200ms);
  EXPECT_EQ(surface->alpha(), 0);
}

TEST_F(ModeHintTest, PlacesTheHintBelowTheCaretOrTheMouse) {
  struct Case {
    const char* name;
    std::optional<CaretRect> caret;
    bool client;
    std::vector<desk::UpRect> screens;
    desk::UpPoint mouse;
    desk::UpPoint expected;
  };
  const std::vector<desk::UpRect> one = {{0, 0, 1280, 1024}};
  // A second screen to the right, standing 200 higher.
  const std::vector<desk::UpRect> two = {{0, 0, 1280, 1024}, {1280, 200, 1024, 768}};
  const Case cases[] = {
      {"the caret line, 25 lower", CaretRect{500, 600, 1, 18}, true, one, {640, 512}, {500, 575}},
      {"no client: the mouse, 37 lower", std::nullopt, false, one, {640, 512}, {640, 475}},
      {"a (0, 0) caret: the mouse, 37 lower", CaretRect{0, 0, 0, 0}, true, one, {640, 512}, {640, 475}},
      {"no caret answer: the mouse", std::nullopt, true, one, {300, 300}, {300, 263}},
      {"near the bottom: 50 higher", CaretRect{500, 29, 1, 18}, true, one, {640, 512}, {500, 54}},
      {"just above the margin stays", CaretRect{500, 30, 1, 18}, true, one, {640, 512}, {500, 5}},
      {"off every screen: the main screen's bottom", CaretRect{500, 10, 1, 18}, true, one, {640, 512}, {500, 35}},
      {"the second screen's own bottom", CaretRect{1500, 226, 1, 18}, true, two, {640, 512}, {1500, 251}},
      {"no screen at all: stays", CaretRect{500, 10, 1, 18}, true, {}, {640, 512}, {500, -15}},
  };
  for (const Case& c : cases) {
    screens.setFrames(c.screens);
    screens.setMouse(c.mouse);
    CaretClient client(c.caret);
    hint->showHint("En", c.client ? &client : nullptr);
    EXPECT_EQ(surface->frame, (desk::UpRect{c.expected.x, c.expected.y, 22, 22})) << c.name;
  }
}

TEST_F(ModeHintTest, TheScreenReaderHearsOnlyTheEnglishAndChineseHints) {
  struct Case {
    bool reader;
    bool setting;
    const char* text;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {true, true, "En", {"case-closed"}}, {true, true, "中", {"open-ended"}}, {true, true, "简", {}},
      {true, true, "全拼", {}},           {true, false, "En", {}},            {false, true, "En", {}},
  };
  for (const Case& c : cases) {
    reader.setEnabled(c.reader);
    config.setEnChVoiceOverSound(c.setting);
    sounds.clear();
    hint->showHint(c.text, nullptr);
    EXPECT_EQ(sounds, c.sounds) << c.text << " reader " << c.reader << " setting " << c.setting;
  }
}

TEST_F(ModeHintTest, PicturesFollowTheDarkFlagAndAnUnknownTextKeepsThePicture) {
  hint->showHint("双拼", nullptr);
  EXPECT_EQ(surface->picture, "双拼");
  EXPECT_FALSE(surface->dark);
  dark = true;
  hint->showHint("繁", nullptr);
  EXPECT_EQ(surface->picture, "繁");
  EXPECT_TRUE(surface->dark);

  // Still shown, with the picture it had.
  const int fronts = surface->fronts;
  hint->showHint("?", nullptr);
  EXPECT_EQ(surface->picture, "繁");
  EXPECT_EQ(surface->fronts, fronts + 1);
  EXPECT_EQ(hint->windowChangeCount(), 3);
}

// Where no window may show, the hint is a text shown once and taken away
// once, at the times the window would fade in and out.
TEST(TextHintTest, ShowsTheTextOnceWhileTheHintIsUp) {
  candidates::testing::TestConfig config;
  desk::FixedScreens screens{{{0, 0, 1280, 1024}}, {640, 512}};
  desk::FixedScreenReader reader{false};
  ManualMainQueue queue;
  std::vector<std::string> said;
  ModeHintContext c;
  c.config = &config;
  c.screens = &screens;
  c.screenReader = &reader;
  c.queue = &queue;
  c.isDark = [] { return false; };
  ModeHint hint(c, [&said] {
    return std::make_unique<TextHintSurface>([&said](const std::string& t) { said.push_back("show " + t); },
                                             [&said](const std::string& t) { said.push_back("hide " + t); });
  });

  hint.showHint("En", nullptr);
  queue.advance(300ms);
  EXPECT_THAT(said, ElementsAre("show En"));
  // A newer hint starts again with its text; an unknown one keeps the text.
  hint.showHint("中", nullptr);
  queue.advance(15ms);
  EXPECT_THAT(said, ElementsAre("show En", "hide En", "show 中"));
  hint.showHint("?", nullptr);
  queue.advance(15ms);
  EXPECT_THAT(said, ElementsAre("show En", "hide En", "show 中", "hide 中", "show 中"));
  queue.advance(700ms + 150ms);
  EXPECT_THAT(said, ElementsAre("show En", "hide En", "show 中", "hide 中", "show 中", "hide 中"));
  EXPECT_EQ(queue.queuedCount(), 0u);
}

TEST(HintPicturesTest, ElevenTextsEachWithALightAndADarkPicture) {
  ASSERT_EQ(hintPictures().size(), 11u);
  std::vector<std::string> sounds;
  for (const HintPicture& row : hintPictures()) {
    EXPECT_EQ(row.lightImage.substr(row.lightImage.size() - 6), "_light") << row.text;
    EXPECT_EQ(row.darkImage.substr(row.darkImage.size() - 5), "_dark") << row.text;
    if (!row.sound.empty()) sounds.push_back(row.text + " " + row.sound);
    const QImage light = drawHintImage(row.text, false);
    const QImage dark = drawHintImage(row.text, true);
    EXPECT_EQ(light.size(), QSize(44, 44));
    // The middle of the square: the background's colour differs, and some
    // pixel of the text differs from the background.
    EXPECT_NE(light.pixelColor(1, 22), dark.pixelColor(1, 22)) << row.text;
    bool drawn = false;
    for (int x = 0; x < 44 && !drawn; ++x) drawn = light.pixelColor(x, 22) != light.pixelColor(2, 2);
    EXPECT_TRUE(drawn) << row.text;
  }
  EXPECT_THAT(sounds, ElementsAre("En case-closed", "中 open-ended"));
  EXPECT_EQ(hintPicture("码表")->lightImage, "mabiao_light");
  EXPECT_EQ(hintPicture("专家")->darkImage, "zhuan_dark");
  EXPECT_EQ(hintPicture("x"), nullptr);
}

TEST(HintWindowTest, FlipsItsFrameOnceAndHidesWhenTransparent) {
  desk::FixedScreens screens{{{0, 0, 1280, 1024}}, {0, 0}};
  HintWindow window(screens);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));

  window.place({100, 200, 22, 22});
  EXPECT_EQ(window.geometry(), QRect(100, 1024 - 200 - 22, 22, 22));
  window.setPicture(*hintPicture("En"), false);
  EXPECT_FALSE(window.picture().isNull());

  window.setAlpha(0.5);
  EXPECT_TRUE(window.isVisible());
  window.setAlpha(0);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.alpha(), 0);
}

}  // namespace
}  // namespace zanvo::indicators
