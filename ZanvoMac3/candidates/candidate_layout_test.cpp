#include "ZanvoMac3/candidates/candidate_layout.h"

#include <vector>

#include <gtest/gtest.h>

#include "ZanvoMac3/candidates/testing/printers.h"

namespace zanvo::candidates {

namespace {

// Every cell's content has the same size; counts how often cells are measured.
struct SameSize {
  UpSize size;
  int calls = 0;
  CellMeasure measure() {
    return [this](int) {
      ++calls;
      return size;
    };
  }
};

CellMeasure widths(std::vector<double> w, double h = 20) {
  return [w, h](int i) { return UpSize{w.at(i), h}; };
}

const SizeEntry kV16 = CandidateLayout::sizeEntry(BarOrientation::kVertical, FontSize::s16);
const SizeEntry kH16 = CandidateLayout::sizeEntry(BarOrientation::kHorizontal, FontSize::s16);

TEST(CandidateLayoutTest, SizeTables) {
  struct Case {
    BarOrientation orientation;
    FontSize size;
    double width, height;
    int space;
  } cases[] = {
      {BarOrientation::kVertical, FontSize::s14, 185, 240, 6},
      {BarOrientation::kVertical, FontSize::s16, 195, 260, 6},
      {BarOrientation::kVertical, FontSize::s24, 230, 365, 7},
      {BarOrientation::kVertical, FontSize::s36, 335, 570, 11},
      {BarOrientation::kHorizontal, FontSize::s16, 394, 28, 3},
      {BarOrientation::kHorizontal, FontSize::s32, 792, 46, 24},
      {BarOrientation::kHorizontal, FontSize::s36, 792, 60, 16},
  };
  for (const Case& c : cases) {
    SizeEntry e = CandidateLayout::sizeEntry(c.orientation, c.size);
    EXPECT_EQ(e.width, c.width) << fontSizeValue(c.size);
    EXPECT_EQ(e.height, c.height) << fontSizeValue(c.size);
    EXPECT_EQ(e.candidateSpace, c.space) << fontSizeValue(c.size);
  }
  // The buffer line: 6 + 14 / 1.4 = 16 at s14, added to the height.
  EXPECT_DOUBLE_EQ(CandidateLayout::bufferLineHeight(FontSize::s14), 16);
  EXPECT_DOUBLE_EQ(CandidateLayout::windowSize(BarOrientation::kHorizontal, FontSize::s14, 16).height, 40);
}

TEST(CandidateLayoutTest, VerticalPlacesCellsFrom257DownAndShrinksToTheCells) {
  // Twelve candidates do not all fit: the window keeps the table's size.
  SameSize many{{50, 20}};
  ColumnPage page = CandidateLayout::verticalFirstPage(12, many.measure(), kV16, {0, 0}, {});
  ASSERT_FALSE(page.cells.empty());
  EXPECT_EQ(page.cells[0], (UpRect{2, 237, 190, 20}));
  EXPECT_EQ(page.cells[0].maxY(), 257);
  EXPECT_EQ(page.cells[1], (UpRect{2, 211, 190, 20}));
  EXPECT_EQ(page.separators[0], (UpRect{0, 233, 195, 1}));
  // y = 257 - 26k stays above 0 for k < 10: ten cells, the last one cut.
  EXPECT_EQ(page.cells.size(), 10u);
  EXPECT_EQ(page.frame, (UpSize{195, 260}));
  // Each cell is measured once although the page is laid out twice.
  EXPECT_EQ(many.calls, 10);

  // Four fit: the window is the sum of (cell height + 6).
  SameSize four{{50, 20}};
  page = CandidateLayout::verticalFirstPage(4, four.measure(), kV16, {0, 0}, {});
  EXPECT_EQ(page.frame, (UpSize{195, 4 * (20 + 6)}));
  EXPECT_EQ(page.cells[0], (UpRect{2, 81, 190, 20}));
  EXPECT_EQ(page.cells[3], (UpRect{2, 3, 190, 20}));

  // Heights are counted in whole points.
  page = CandidateLayout::verticalFirstPage(2, widths({50, 50}, 20.7), kV16, {0, 0}, {});
  EXPECT_EQ(page.frame.height, 2 * (20 + 6));
}

TEST(CandidateLayoutTest, VerticalBufferLineAddsItsHeightPerCell) {
  LayoutOptions options;
  options.bufferHeight = CandidateLayout::bufferLineHeight(FontSize::s16);  // 17.43
  SizeEntry size = CandidateLayout::windowSize(BarOrientation::kVertical, FontSize::s16, options.bufferHeight);
  ColumnPage page = CandidateLayout::verticalFirstPage(4, widths({50, 50, 50, 50}), size, {0, 0}, options);
  EXPECT_EQ(page.frame.height, 4 * (20 + 6 + 17));

  // Below the caret the line is on top and the cells move down by it.
  ColumnPage below = page;
  BufferLine line = CandidateLayout::verticalBufferLine(below, page.frame, false, options);
  EXPECT_DOUBLE_EQ(below.cells[0].y, page.cells[0].y - options.bufferHeight);
  EXPECT_DOUBLE_EQ(below.separators[2].y, page.separators[2].y - options.bufferHeight);
  EXPECT_DOUBLE_EQ(line.field.y, page.frame.height - options.bufferHeight);
  EXPECT_DOUBLE_EQ(line.field.maxY(), page.frame.height);
  EXPECT_EQ(line.separator.width, 185);
  EXPECT_EQ(line.separator.height, 0.5);
  EXPECT_FALSE(line.rightAligned);
  // Above the caret it is at the bottom and the cells stay.
  ColumnPage above = page;
  options.verticalText = true;
  line = CandidateLayout::verticalBufferLine(above, page.frame, true, options);
  EXPECT_EQ(above.cells[0], page.cells[0]);
  EXPECT_EQ(line.field, (UpRect{5, 0, 185, options.bufferHeight}));
  EXPECT_DOUBLE_EQ(line.separator.y, options.bufferHeight);
  EXPECT_TRUE(line.rightAligned);
}

TEST(CandidateLayoutTest, VerticalLetterLabelsSizeCellsToTheirTextAndWidenTheWindow) {
  LayoutOptions options;
  options.alphaIndex = true;
  ColumnPage page = CandidateLayout::verticalFirstPage(3, widths({80.6, 230, 40}), kV16, {0, 0}, options);
  EXPECT_EQ(page.cells[0].width, 95);
  EXPECT_EQ(page.cells[1].width, 245);
  // The second cell is wider than the window: width + 10.
  EXPECT_EQ(page.frame.width, 255);
}

TEST(CandidateLayoutTest, VerticalFixedCountIgnoresTheHeight) {
  LayoutOptions options;
  options.candidateNumber = 3;
  ColumnPage page = CandidateLayout::verticalFirstPage(12, widths(std::vector<double>(12, 50)), kV16,
                                                       {195, 30}, options);
  ASSERT_EQ(page.cells.size(), 3u);
  EXPECT_EQ(page.frame, (UpSize{195, 3 * 26}));
  // A negative count counts as no count: as many as fit.
  options.candidateNumber = -1;
  page = CandidateLayout::verticalFirstPage(3, widths({50, 50, 50}), kV16, {0, 0}, options);
  EXPECT_EQ(page.cells.size(), 3u);
}

TEST(CandidateLayoutTest, ThePreviewsRulesAsOptions) {
  LayoutOptions preview;
  preview.shrinkWhenAllFit = false;
  preview.bufferLinePerCell = false;
  preview.buttonsOnlyWithMorePages = false;

  // Four candidates fit: the window shrinks, the preview keeps the table's height.
  ColumnPage page = CandidateLayout::verticalFirstPage(4, widths({50, 50, 50, 50}), kV16, {195, 260}, preview);
  EXPECT_EQ(page.frame, (UpSize{195, 260}));
  EXPECT_EQ(page.cells[0].y, 260 - 3 - 20);

  // A fixed count with the buffer line: once in all, not once per cell.
  preview.candidateNumber = 3;
  preview.bufferHeight = 16;
  page = CandidateLayout::verticalFirstPage(10, widths(std::vector<double>(10, 50)), kV16, {195, 276}, preview);
  ASSERT_EQ(page.cells.size(), 3u);
  EXPECT_EQ(page.frame.height, 3 * 26 + 16);

  // A fixed count that holds the whole list: buttons in the preview only.
  LayoutOptions window;
  window.candidateNumber = 3;
  EXPECT_FALSE(CandidateLayout::horizontalPage(3, 3, widths({40, 40, 40}), kH16, window).buttonsShown);
  preview.bufferHeight = 0;
  RowPage row = CandidateLayout::horizontalPage(3, 3, widths({40, 40, 40}), kH16, preview);
  EXPECT_TRUE(row.buttonsShown);
  EXPECT_EQ(row.frame.width, 3 * 40 + 2 * 3 + 6 + 20);
}

TEST(CandidateLayoutTest, HorizontalRowShrinksWhenTheListFits) {
  RowPage page = CandidateLayout::horizontalPage(3, 3, widths({40, 40.4, 40}), kH16, {});
  ASSERT_EQ(page.cells.size(), 3u);
  EXPECT_EQ(page.cells[0], (UpRect{0, 2, 40, 24}));
  EXPECT_EQ(page.cells[1], (UpRect{43, 2, 40, 24}));
  EXPECT_EQ(page.cells[2], (UpRect{86, 2, 40, 24}));
  EXPECT_EQ(page.frame, (UpSize{3 * 43 - 3 + 6, 28}));
  EXPECT_FALSE(page.buttonsShown);

  // Vertical text runs right to left.
  LayoutOptions options;
  options.verticalText = true;
  page = CandidateLayout::horizontalPage(3, 3, widths({40, 40, 40}), kH16, options);
  EXPECT_EQ(page.cells[0].x, 132 - 40);
  EXPECT_EQ(page.cells[2].x, 132 - 86 - 40);
}

TEST(CandidateLayoutTest, HorizontalFillsThePageAndShowsTheButtons) {
  // 394 - 15 for the buttons: cells of 80 + 3 fit four times (x = 3 + 4 * 83 = 335); the fifth
  // brings x to 418.
  RowPage page = CandidateLayout::horizontalPage(12, 12, widths(std::vector<double>(12, 80)), kH16, {});
  EXPECT_EQ(page.cells.size(), 4u);
  EXPECT_EQ(page.frame.width, 394);
  EXPECT_TRUE(page.buttonsShown);
  EXPECT_EQ(page.upButton, (UpRect{376, 14, 8, 8}));
  EXPECT_EQ(page.downButton, (UpRect{376, 6, 8, 8}));
  // Without page buttons the row has 15 more points: still four.
  LayoutOptions options;
  options.pageButton = false;
  page = CandidateLayout::horizontalPage(12, 12, widths(std::vector<double>(12, 80)), kH16, options);
  EXPECT_EQ(page.cells.size(), 4u);
  EXPECT_FALSE(page.buttonsShown);
  // Vertical text puts the buttons at the left.
  options = {};
  options.verticalText = true;
  page = CandidateLayout::horizontalPage(12, 12, widths(std::vector<double>(12, 80)), kH16, options);
  EXPECT_EQ(page.upButton.x, 10);
}

TEST(CandidateLayoutTest, HorizontalFixedCountOfFiveWithTwelveCandidates) {
  LayoutOptions options;
  options.candidateNumber = 5;
  RowPage page = CandidateLayout::horizontalPage(12, 12, widths(std::vector<double>(12, 120)), kH16, options);
  // Five cells whatever their width.
  ASSERT_EQ(page.cells.size(), 5u);
  const double content = 5 * 120 + 4 * 3;
  EXPECT_EQ(page.frame.width, content + 6 + 20);
  EXPECT_TRUE(page.buttonsShown);
  EXPECT_EQ(page.upButton.x, page.frame.width - 18);
  EXPECT_EQ(page.downButton.x, page.frame.width - 18);
  // The last page of two: still the buttons (the count is below the list's).
  page = CandidateLayout::horizontalPage(12, 2, widths({120, 120}), kH16, options);
  EXPECT_EQ(page.cells.size(), 2u);
  EXPECT_TRUE(page.buttonsShown);
  // A list of exactly five: no buttons.
  page = CandidateLayout::horizontalPage(5, 5, widths(std::vector<double>(5, 20)), kH16, options);
  EXPECT_FALSE(page.buttonsShown);
  EXPECT_EQ(page.frame.width, 5 * 20 + 4 * 3 + 6);
}

TEST(CandidateLayoutTest, HorizontalOversizedFirstCellIsCutAndAlone) {
  RowPage page = CandidateLayout::horizontalPage(3, 3, widths({500, 40, 40}), kH16, {});
  ASSERT_EQ(page.cells.size(), 1u);
  EXPECT_EQ(page.cells[0].width, 394 - 30);
  EXPECT_EQ(page.frame.width, 394);
  EXPECT_TRUE(page.buttonsShown);
  // Alone on its page even when it is the whole list.
  page = CandidateLayout::horizontalPage(1, 1, widths({500}), kH16, {});
  ASSERT_EQ(page.cells.size(), 1u);
  EXPECT_EQ(page.frame.width, 364 + 6);
  // With a fixed count it is cut to W - 15 and the page goes on.
  LayoutOptions options;
  options.candidateNumber = 2;
  page = CandidateLayout::horizontalPage(3, 3, widths({500, 40, 40}), kH16, options);
  ASSERT_EQ(page.cells.size(), 2u);
  EXPECT_EQ(page.cells[0].width, 394 - 15);
}

TEST(CandidateLayoutTest, HighlightFrames) {
  EXPECT_EQ(CandidateLayout::highlightFrame(BarOrientation::kHorizontal, {43, 2, 40, 24}, {394, 28}, 0),
            (UpRect{43, 0, 44, 28}));
  EXPECT_EQ(CandidateLayout::highlightFrame(BarOrientation::kHorizontal, {43, 2, 40, 24}, {394, 45}, 17),
            (UpRect{43, 0, 44, 28}));
  EXPECT_EQ(CandidateLayout::highlightFrame(BarOrientation::kVertical, {2, 237, 190, 20}, {195, 260}, 0),
            (UpRect{0, 234, 195, 26}));
}

const UpRect kScreen{0, 0, 1000, 800};

TEST(CandidateLayoutTest, AnchorFallsBackToTheMouse) {
  const UpPoint mouse{300, 200};
  // A caret of (0, 0): the mouse.
  auto a = CandidateLayout::anchor({0, 0}, {kScreen}, kScreen, mouse, 260);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->point, mouse);
  // A caret on the second of two screens: that screen.
  const UpRect second{1000, -100, 1280, 1024};
  a = CandidateLayout::anchor({1500, 500}, {kScreen, second}, kScreen, mouse, 260);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->point, (UpPoint{1500, 500}));
  EXPECT_EQ(a->screen, second);
  // Outside every screen: the main screen; far above it, the mouse.
  a = CandidateLayout::anchor({100, 900}, {kScreen}, kScreen, mouse, 260);
  EXPECT_EQ(a->point, (UpPoint{100, 900}));
  EXPECT_EQ(a->screen, kScreen);
  a = CandidateLayout::anchor({100, 1060}, {kScreen}, kScreen, mouse, 260);
  EXPECT_EQ(a->point, mouse);
  // No screen at all: nothing to show.
  EXPECT_FALSE(CandidateLayout::anchor({100, 100}, {}, std::nullopt, mouse, 260));
}

TEST(CandidateLayoutTest, Placement) {
  struct Case {
    const char* what;
    UpPoint caret;
    bool verticalText;
    UpPoint vertical;
    bool bufferAtBottom;
    UpPoint horizontal;
  } cases[] = {
      {"below the caret", {400, 500}, false, {385, 500 - 109}, false, {385, 500 - 33}},
      {"vertical text: to the left", {400, 500}, true, {400 - 210, 391}, false, {400 - 315, 467}},
      // V jumps left by its width + 20; H is pushed to the edge.
      {"right edge", {990, 500}, false, {975 - 215, 391}, false, {700, 467}},
      // V goes above the caret (bottom 35 above it), H rises by 70.
      {"bottom", {400, 60}, false, {385, 60 - 109 + 144}, true, {385, 27 + 70}},
      // A caret above the screen's top (the main screen serves): held
      // under the top edge, 30 to the right.
      {"top", {400, 900}, false, {415, 800 - 104}, false, {385, 867}},
  };
  for (const Case& c : cases) {
    Anchor anchor{c.caret, kScreen};
    Placement v = CandidateLayout::placeVertical(anchor, {195, 104}, c.verticalText);
    EXPECT_EQ(v.origin, c.vertical) << c.what;
    EXPECT_EQ(v.bufferAtBottom, c.bufferAtBottom) << c.what;
    Placement h = CandidateLayout::placeHorizontal(anchor, 300, 28, c.verticalText);
    EXPECT_EQ(h.origin, c.horizontal) << c.what;
  }
  // On the second screen, its own right edge counts.
  Anchor second{{2270, 500}, {1000, 0, 1280, 1024}};
  EXPECT_EQ(CandidateLayout::placeHorizontal(second, 300, 28, false).origin.x, 2280 - 300);
  EXPECT_EQ(CandidateLayout::placeVertical(second, {195, 104}, false).origin.x, 2255 - 215);
}

}  // namespace
}  // namespace zanvo::candidates
