#include "ZanvoMac3Setting/panes/ui_candidate_view.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/panes/ui_setting_view.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "platform/desk/contrast.h"

namespace zanvo::setting {
namespace {

using testing::SettingFixture;

class UICandidateViewTest : public ::testing::Test, protected SettingFixture {
 protected:
  // The pane's preview after the settings of `arrange`.
  UI_CandidateView& previewAfter(const std::function<void()>& arrange) {
    config.resetToDefaults();
    appearance.setDark(false);
    arrange();
    if (!pane) pane = std::make_unique<UISettingView>(context);
    pane->reloadPreview();
    return *pane->candidateView();
  }

  std::unique_ptr<UISettingView> pane;
};

TEST_F(UICandidateViewTest, SizesFromTheTablesAndTheBufferLine) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    double width, height;  // barSize(); 0: not checked
    int candidateSpace;
    double bufferHeight;
  };
  const Case cases[] = {
      {"H at 16", [] {}, 394, 28, 3, 0},
      {"H at 16 with the buffer line", [this] { config.setBufferDisplayPosition(1); }, 394, 28 + 6 + 16 / 1.4, 3,
       6 + 16 / 1.4},
      {"H at 36", [this] { config.setFontSize(36); }, 792, 60, 16, 0},
      {"V at 36", [this] { config.setVerticalCandidates(true); config.setFontSize(36); }, 335, 570, 11, 0},
      {"V at 14", [this] { config.setVerticalCandidates(true); config.setFontSize(14); }, 185, 240, 6, 0},
      {"V at 14 with the buffer line",
       [this] {
         config.setVerticalCandidates(true);
         config.setFontSize(14);
         config.setBufferDisplayPosition(1);
       },
       185, 240 + 16, 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UI_CandidateView& view = previewAfter(c.arrange);
    EXPECT_NEAR(view.barSize().width, c.width, 1e-9);
    EXPECT_NEAR(view.barSize().height, c.height, 1e-9);
    EXPECT_EQ(view.candidateSpace(), c.candidateSpace);
    EXPECT_NEAR(view.bufferHeight(), c.bufferHeight, 1e-9);
    EXPECT_EQ(view.bufferLineShown(), c.bufferHeight > 0);
    if (c.bufferHeight > 0) {
      EXPECT_EQ(view.bufferLineText(), QString::fromUtf8(UI_CandidateView::kBufferText));
      // The system font at (points / 1.4), in whole pixels (10 at 14 points).
      EXPECT_EQ(view.bufferFont().pixelSize(), static_cast<int>(std::lround(c.bufferHeight - 6)));
    }
  }
  // A vertical bar at 36 is 335 wide (the first candidate fits).
  EXPECT_EQ(previewAfter([this] { config.setVerticalCandidates(true); config.setFontSize(36); }).frameSize().width, 335);
  // A horizontal bar at 16 is 28 high.
  EXPECT_EQ(previewAfter([] {}).frameSize().height, 28);
}

TEST_F(UICandidateViewTest, LookHighlightAndCandidates) {
  const QColor darkColor = QColor::fromRgbF(21 / 255.0, 24 / 255.0, 26 / 255.0);
  struct Case {
    const char* what;
    bool systemDark;
    int skin;
    bool darkLook;
  };
  for (const Case& c : {Case{"follow, light", false, 0, false}, Case{"follow, dark", true, 0, true},
                        Case{"light on dark", true, 1, false}, Case{"dark on light", false, 2, true},
                        Case{"opposite on light", false, 3, true}, Case{"opposite on dark", true, 3, false}}) {
    SCOPED_TRACE(c.what);
    UI_CandidateView& view = previewAfter([&] {
      config.setSkinColor(c.skin);
      appearance.setDark(c.systemDark);
    });
    appearance.setDark(c.systemDark);
    view.applyColors(QString::fromUtf8(UI_CandidateView::kBufferText));
    EXPECT_EQ(view.darkLook(), c.darkLook);
    EXPECT_EQ(view.background().rgb(), (c.darkLook ? darkColor : QColor(Qt::white)).rgb());
  }

  // Highlight with or without background.
  UI_CandidateView& plain = previewAfter([] {});
  EXPECT_FALSE(plain.highlightHidden());
  EXPECT_EQ(plain.selectedIndex(), 0);
  UI_CandidateView& noBackground = previewAfter([this] { config.setSelectNoBG(true); });
  EXPECT_TRUE(noBackground.highlightHidden());
  ASSERT_FALSE(noBackground.visibleCandidateCells().empty());
  EXPECT_TRUE(noBackground.visibleCandidateCells()[0]->isSelected());
  const candidates::CellColors automatic = candidates::cellColors(true, noBackground.cellColors());
  // The system blue darkened in its hue until it stands out from white.
  EXPECT_EQ(automatic.text.rgb(), desk::standingOut(QColor(21, 137, 255), Qt::white, desk::kAimedContrast).rgb());
  config.setSelectedColor(0x336699);
  EXPECT_EQ(candidates::cellColors(true, noBackground.cellColors()).text.rgb(), QColor(0x33, 0x66, 0x99).rgb());
  // An index outside the visible cells selects none.
  noBackground.selectCandidate(99);
  EXPECT_EQ(noBackground.selectedIndex(), 0);
  EXPECT_TRUE(noBackground.highlightHidden());

  // The buffer as first candidate: eleven.
  EXPECT_EQ(previewAfter([this] { config.setBufferDisplayPosition(3); }).candidates().size(), 11u);
  EXPECT_EQ(pane->candidates()[0].table, UI_CandidateView::kBufferText);
  EXPECT_EQ(previewAfter([this] { config.setBufferDisplayPosition(2); }).candidates().size(), 10u);

  // Position 9 is labelled "0".
  UI_CandidateView& vertical = previewAfter([this] { config.setVerticalCandidates(true); config.setFontSize(14); });
  ASSERT_EQ(vertical.visibleCandidateCells().size(), 10u);
  EXPECT_EQ(vertical.visibleCandidateCells()[9]->number(), 9);
  EXPECT_EQ(vertical.visibleCandidateCells()[9]->content().label, QStringLiteral("0"));
}

TEST_F(UICandidateViewTest, AFixedCountOfThreeShowsThreeAndTheArrows) {
  auto& bar = dynamic_cast<UI_CandidateView_H&>(previewAfter([this] { config.setCandidateNumber(3); }));
  ASSERT_EQ(bar.visibleCandidateCells().size(), 3u);
  EXPECT_TRUE(bar.arrowsShown());
  double cells = 0;
  for (CandidateCell* cell : bar.visibleCandidateCells()) cells += cell->frame().width;
  EXPECT_NEAR(bar.frameSize().width, cells + 2 * bar.candidateSpace() + 26, 1e-9);

  // Without page buttons: no arrows, six points of margin.
  auto& plain = dynamic_cast<UI_CandidateView_H&>(previewAfter([this] {
    config.setCandidateNumber(3);
    config.setPageButton(false);
  }));
  EXPECT_FALSE(plain.arrowsShown());
  cells = 0;
  for (CandidateCell* cell : plain.visibleCandidateCells()) cells += cell->frame().width;
  EXPECT_NEAR(plain.frameSize().width, cells + 2 * plain.candidateSpace() + 6, 1e-9);
}

}  // namespace
}  // namespace zanvo::setting
