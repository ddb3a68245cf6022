/*
 * Computes candidate window rectangles from size tables, measured cells and the layout options,
 * keeping no state between calls. For the vertical window, a column pass chooses and stacks cells,
 * and placement then reports whether the window went above the caret. The buffer line step needs
 * that answer, because it shifts the cells only when the line is on top. The horizontal page
 * includes its buffer line in its own result. Window heights passed in already contain the buffer
 * line, so code that needs the bare row subtracts it again.
 */
#include "ZanvoMac3/candidates/candidate_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zanvo::candidates {

namespace {

// Width, height and candidateSpace by FontSize (14, 16, 18, 24, 32, 36).
struct SizeRow {
  // The position in each array is the value of fontSizeIndex. An initialiser left out of a row
  // becomes 0 without an error, so a new size needs an entry in all three arrays of both tables.
  std::array<double, 6> width;
  std::array<double, 6> height;
  std::array<int, 6> space;
};

constexpr SizeRow kVertical{{185, 195, 215, 230, 275, 335}, {240, 260, 290, 365, 490, 570}, {6, 6, 6, 7, 8, 11}};
constexpr SizeRow kHorizontal{{350, 394, 438, 546, 792, 792}, {24, 28, 32, 42, 46, 60}, {3, 3, 3, 3, 24, 16}};

// The column's first cell hangs 3 below the top edge; the row starts at the
// left edge; the highlight fills the window's width (vertical) or height
// (horizontal).
constexpr double kColumnTopInset = 3;
constexpr double kRowStart = 0;

// Rounded half away from zero, as the row's cells are.
double roundHalfAway(double v) { return std::round(v); }

// Clamping here lets callers test either fixed != 0 or fixed <= 0 and get consistent answers for a
// negative setting.
int fixedCount(const LayoutOptions& options) { return std::max(0, options.candidateNumber); }

// Remembers each cell's measure: the vertical window lays page 0 out twice.
class MeasureCache {
 public:
  // Keeps a reference, so the callback must outlive the cache; the index must stay below
  // kCellCount, which column's loop guarantees.
  explicit MeasureCache(const CellMeasure& measure) : measure_(measure) {}
  UpSize operator()(int cell) {
    if (!sizes_[cell]) sizes_[cell] = measure_(cell);
    return *sizes_[cell];
  }

 private:
  const CellMeasure& measure_;
  std::array<std::optional<UpSize>, kCellCount> sizes_;
};

}  // namespace

SizeEntry CandidateLayout::sizeEntry(BarOrientation orientation, FontSize size) {
  const SizeRow& row = orientation == BarOrientation::kVertical ? kVertical : kHorizontal;
  const int i = fontSizeIndex(size);
  return {row.width[i], row.height[i], row.space[i]};
}

// Usually fractional: size 14 gives 16, size 16 about 17.43. This is why later code truncates or
// rounds.
double CandidateLayout::bufferLineHeight(FontSize size) { return 6 + fontSizeValue(size) / 1.4; }

SizeEntry CandidateLayout::windowSize(BarOrientation orientation, FontSize size, double bufferHeight) {
  SizeEntry entry = sizeEntry(orientation, size);
  entry.height += bufferHeight;
  return entry;
}

ColumnPage CandidateLayout::column(int candidateCount, const CellMeasure& measure, UpSize area, int candidateSpace,
                                   const LayoutOptions& options) {
  ColumnPage page;
  page.frame = area;
  const int fixed = fixedCount(options);
  double y = area.height - kColumnTopInset;
  for (int i = 0; i < kCellCount; ++i) {
    // The height is tested before the cell is subtracted, so a cell that starts above the bottom
    // edge is taken even if it reaches below it. A fixed count ignores the height altogether.
    if (y <= 0 && fixed <= 0) break;
    if (i >= candidateCount) break;
    if (fixed != 0 && i >= fixed) break;
    const UpSize content = measure(i);
    const UpSize cellSize = options.alphaIndex
                                ? UpSize{std::trunc(content.width) + 15, content.height}
                                : UpSize{std::trunc(area.width - 20) + 15, std::trunc(content.height)};
    // With area height 260, cells 20 high and spacing 6, y starts at 257; the first cell sits at
    // 237, its separator at 233, and y moves on to 231. Only the stored position is truncated; y
    // keeps its fraction.
    y -= content.height;
    const double top = std::trunc(y);
    page.cells.push_back({2, top, cellSize.width, cellSize.height});
    page.separators.push_back({0, top - 4, area.width, 1});
    y -= candidateSpace;
  }
  return page;
}

ColumnPage CandidateLayout::verticalFirstPage(int candidateCount, const CellMeasure& measure, const SizeEntry& size,
                                              UpSize currentFrame, const LayoutOptions& options) {
  MeasureCache cache(measure);
  CellMeasure cached = [&cache](int cell) { return cache(cell); };
  const int fixed = fixedCount(options);
  // Without a fixed count the nominal size is used, so a window shrunk by an earlier short list
  // does not limit how many cells fit now.
  const UpSize firstArea = fixed <= 0 ? UpSize{size.width, size.height} : currentFrame;
  ColumnPage first = column(candidateCount, cached, firstArea, size.candidateSpace, options);
  const int visible = static_cast<int>(first.cells.size());

  double width = size.width;
  double height = size.height;
  // Three cells 20 high with spacing 6 and no buffer line give 78. A buffer line of 17.43 counted
  // per cell adds 17 each time, giving 129.
  if ((visible == candidateCount && options.shrinkWhenAllFit) || fixed > 0) {
    height = 0;
    const double perCell = options.bufferLinePerCell ? std::trunc(options.bufferHeight) : 0;
    for (const UpRect& cell : first.cells) height += std::trunc(cell.height) + size.candidateSpace + perCell;
    if (!options.bufferLinePerCell) height += options.bufferHeight;
  }
  if (visible > 0 && first.cells[0].width > width) width = first.cells[0].width + 10;
  // Compares with the width the first cell may already have raised: from 195, a first cell of 200
  // gives 210; a second of 205 then changes nothing, while 215 gives 225.
  if (options.alphaIndex && visible > 1 && first.cells[1].width > width) width = first.cells[1].width + 10;

  ColumnPage final = column(candidateCount, cached, {width, height}, size.candidateSpace, options);
  // The second pass places the cells the first one chose.
  final.cells.resize(std::min<size_t>(final.cells.size(), visible));
  final.separators.resize(final.cells.size());
  // Keeps the cell count equal to the first pass's choice: if the second pass stops sooner in the
  // shrunk height, the first pass's rectangles fill the rest.
  for (int i = static_cast<int>(final.cells.size()); i < visible; ++i) {
    final.cells.push_back(first.cells[i]);
    final.separators.push_back(first.separators[i]);
  }
  final.frame = {width, height};
  return final;
}

ColumnPage CandidateLayout::verticalPage(int candidateCount, const CellMeasure& measure, const SizeEntry& size,
                                         UpSize currentFrame, const LayoutOptions& options) {
  const UpSize area = fixedCount(options) <= 0 ? UpSize{size.width, size.height} : currentFrame;
  ColumnPage page = column(candidateCount, measure, area, size.candidateSpace, options);
  // Replaces the layout area that column stored as the frame, so turning a page does not resize
  // the window.
  page.frame = currentFrame;
  return page;
}

BufferLine CandidateLayout::verticalBufferLine(ColumnPage& page, UpSize frame, bool atBottom,
                                               const LayoutOptions& options) {
  const double b = options.bufferHeight;
  const double width = std::max(0.0, frame.width - 10);
  BufferLine line;
  line.rightAligned = options.verticalText;
  if (atBottom) {
    line.separator = {5, b, width, 0.5};
    line.field = {5, 0, width, b};
  } else {
    // Changes the page in place, so a second call on the same page would move the cells down
    // twice.
    for (UpRect& cell : page.cells) cell.y -= b;
    for (UpRect& separator : page.separators) separator.y -= b;
    line.separator = {5, frame.height - b, width, 0.5};
    line.field = {5, frame.height - b, width, b};
  }
  return line;
}

RowPage CandidateLayout::horizontalPage(int totalCount, int pageCount, const CellMeasure& measure,
                                        const SizeEntry& size, const LayoutOptions& options) {
  RowPage page;
  const int fixed = fixedCount(options);
  const double W = size.width;
  const double H = size.height;
  const double b = options.bufferHeight;
  const double buttons = options.pageButton ? 15 : 0;
  const double cellHeight = roundHalfAway(H) - 4 - b;
  double x = 3;
  for (int i = 0; i < kCellCount; ++i) {
    if (i >= pageCount || (fixed != 0 && i >= fixed)) break;
    const UpSize content = measure(i);
    UpRect cell{0, 2, roundHalfAway(content.width), cellHeight};
    // The fit test uses unrounded widths. With W 394 and buttons, the limit is 379: contents of
    // 60.4 with spacing 3 bring x to 320 after five cells and 383.4 after six, so the sixth is
    // measured but left out.
    x += content.width + size.candidateSpace;
    if (i == 0 && x >= W - buttons) {
      // One candidate wider than the window: cut, and alone on its page
      // unless the page has a fixed count.
      cell.width = std::trunc(W - 30) + 15;
      // x is already past the limit, so without a fixed count the next test fails and the loop
      // ends after this cell. For W 394 it is 364 wide; with a fixed count it is 379 and the row
      // continues.
      if (fixed == 0) {
        cell.width = roundHalfAway(W) - 30;
        page.cells.push_back(cell);
      }
    }
    if (W - buttons > x || fixed > 0) {
      page.cells.push_back(cell);
      continue;
    }
    break;
  }

  // Page buttons and the window's width.
  const int visible = static_cast<int>(page.cells.size());
  double width = W;
  double buttonX = options.verticalText ? 10 : W - 18;
  // Compares with the whole list, so a last page with 2 of 12 candidates still keeps the full
  // width and its buttons.
  if (totalCount > visible && fixed <= 0) {
    page.buttonsShown = options.pageButton;
  } else {
    width = 6;
    for (const UpRect& cell : page.cells) width += cell.width + size.candidateSpace;
    // Drops the gap after the last cell: three cells of 60 with spacing 3 give 192. An empty page
    // has no gap to drop and stays at 6.
    if (visible > 0) width -= size.candidateSpace;
    if (options.pageButton && fixed > 0 && (fixed < totalCount || !options.buttonsOnlyWithMorePages)) {
      width += 20;
      page.buttonsShown = true;
      buttonX = width - 18;
    }
  }
  page.upButton = {buttonX, H - 14 - b, 8, 8};
  page.downButton = {buttonX, 6, 8, 8};

  // The row: the buffer line on top, the cells from the left (right to left
  // for vertical text).
  const double lineWidth = std::max(0.0, width - 10);
  page.bufferLine.separator = {5, H - b, lineWidth, 0.5};
  page.bufferLine.field = {5, H - b, lineWidth, b};
  page.bufferLine.rightAligned = options.verticalText;
  double run = kRowStart;
  for (UpRect& cell : page.cells) {
    // In a width of 192, three cells of 60 start at 0, 63 and 126, or at 132, 69 and 6 for
    // vertical text.
    cell.x = options.verticalText ? roundHalfAway(width - run - cell.width) : roundHalfAway(run);
    run += cell.width + size.candidateSpace;
  }
  page.frame = {width, H};
  return page;
}

UpRect CandidateLayout::highlightFrame(BarOrientation orientation, const UpRect& cell, UpSize size,
                                       double bufferHeight) {
  if (orientation == BarOrientation::kHorizontal) {
    return {cell.x, 0, cell.width + 4, size.height - bufferHeight};
  }
  // Extends 3 beyond the cell on both sides, matching the column's top inset: a cell at 237, 20
  // high, in a window of 260 gets a highlight from 234 to exactly 260.
  return {0, cell.y - 3, size.width, cell.height + 6};
}

std::optional<Anchor> CandidateLayout::anchor(UpPoint caret, const std::vector<UpRect>& screens,
                                              const std::optional<UpRect>& mainScreen, UpPoint mouse,
                                              double windowHeight) {
  UpPoint point = caret == UpPoint{0, 0} ? mouse : caret;
  std::optional<UpRect> screen;
  for (const UpRect& frame : screens) {
    if (frame.contains(point)) {
      screen = frame;
      break;
    }
  }
  if (!screen) screen = mainScreen;
  if (!screen) return std::nullopt;
  // With a screen top of 900 and a window 260 high, a caret at 1000 is kept and one at 1160 is
  // replaced.
  if (point.y >= screen->maxY() + windowHeight) point = mouse;
  return Anchor{point, *screen};
}

Placement CandidateLayout::placeVertical(const Anchor& anchor, UpSize frame, bool verticalText) {
  const UpRect& s = anchor.screen;
  Placement placement;
  double x = verticalText ? anchor.point.x - (frame.width + 15) : anchor.point.x - 15;
  double y = anchor.point.y - (frame.height + 5);
  if (x + frame.width > s.maxX()) x -= frame.width + 20;
  // The flip puts the window's bottom 35 above the caret: caret 200 and height 260 give -65, then
  // 235. It must precede the top check, which pulls a raised window back under the screen's top
  // edge.
  if (y < s.y + 20) {
    y += frame.height + 40;
    placement.bufferAtBottom = true;
  }
  if (y + frame.height > s.maxY()) {
    y = s.maxY() - frame.height;
    x += 30;
  }
  placement.origin = {x, y};
  return placement;
}

Placement CandidateLayout::placeHorizontal(const Anchor& anchor, double frameWidth, double sizeHeight,
                                           bool verticalText) {
  const UpRect& s = anchor.screen;
  double x = verticalText ? anchor.point.x - (frameWidth + 15) : anchor.point.x - 15;
  double y = anchor.point.y - (sizeHeight + 5);
  if (x + frameWidth > s.maxX()) x = s.maxX() - frameWidth;
  // With height 28 and the screen's bottom at 0, a caret at 60 gives 27, raised to 97. The buffer
  // flag stays false because the row's buffer line is laid out on top in either position.
  if (y < s.y + 50) y += 70;
  return Placement{{x, y}, false};
}

}  // namespace zanvo::candidates
