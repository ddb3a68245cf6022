// CandidateLayout: the candidate window's geometry without any window: the
// size tables, the vertical window's column and the horizontal window's row,
// page buttons, the buffer line, highlight frames and the placement beside
// the caret.
//
// Every rectangle is y-up (platform/desk/geometry.h): the screen's with the
// origin at the bottom left of the primary screen, a window's content with
// the origin at the window's bottom left. The widgets flip each rectangle
// once, where they set a geometry.
//
// Cells are measured through a callback, `measure(i)`, which configures cell
// i of the page (the page's candidate i) and gives its content size; the
// layout asks for at most ten cells, in order, and for each at most once per
// call.
//
// Thread-safety: pure functions.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_LAYOUT_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_LAYOUT_H_

#include <functional>
#include <optional>
#include <vector>

#include "ZanvoMac3/candidates/font_size.h"
#include "platform/desk/geometry.h"

namespace zanvo::candidates {

using desk::UpPoint;
using desk::UpRect;
using desk::UpSize;

enum class BarOrientation { kVertical, kHorizontal };

// A window holds ten cells: a page never shows more.
inline constexpr int kCellCount = 10;

// One column of the size tables.
struct SizeEntry {
  double width = 0;
  double height = 0;
  int candidateSpace = 0;
};

// What the layout reads besides the cells. `candidateNumber` is the setting
// of that name: above 0 a fixed count of candidates per page, else as many as
// fit (a negative stored value counts as 0).
struct LayoutOptions {
  int candidateNumber = 0;
  bool alphaIndex = false;
  bool pageButton = true;
  bool verticalText = false;  // the client writes vertically (orientation 0)
  double bufferHeight = 0;    // 0 unless the buffer line is inside the window

  // Where the settings program's preview differs from the window (the
  // defaults are the window's rules):
  // the vertical window shrinks to its cells when the whole list fits, the
  // preview only with a fixed count;
  bool shrinkWhenAllFit = true;
  // a shrunk vertical window adds the buffer line's height once per cell,
  // the preview once in all;
  bool bufferLinePerCell = true;
  // with a fixed count the horizontal window shows its page buttons only
  // when more candidates follow, the preview always.
  bool buttonsOnlyWithMorePages = true;
};

using CellMeasure = std::function<UpSize(int cell)>;

struct BufferLine {
  UpRect separator;
  UpRect field;
  bool rightAligned = false;
};

// A laid-out page of the vertical window.
struct ColumnPage {
  std::vector<UpRect> cells;
  std::vector<UpRect> separators;  // one under each cell
  UpSize frame;                    // the window's size
};

// A laid-out page of the horizontal window.
struct RowPage {
  std::vector<UpRect> cells;
  UpSize frame;
  bool buttonsShown = false;
  UpRect upButton;
  UpRect downButton;
  BufferLine bufferLine;
};

// Where the window goes: the caret point it hangs from and its screen.
struct Anchor {
  UpPoint point;
  UpRect screen;
};

struct Placement {
  UpPoint origin;
  bool bufferAtBottom = false;  // vertical window above the caret
};

class CandidateLayout {
 public:
  // The nominal window size and the cell spacing; the vertical rows are
  // those of the current desktop look.
  static SizeEntry sizeEntry(BarOrientation orientation, FontSize size);
  // 6 + the font size / 1.4: the buffer line inside the window.
  static double bufferLineHeight(FontSize size);
  // The size table's entry with the buffer line's height added when it shows.
  static SizeEntry windowSize(BarOrientation orientation, FontSize size, double bufferHeight);

  // The column of the vertical window (one pass): the cells from the top of
  // `area` down, each (2, y) and (area.width - 5) wide, or (text width + 15)
  // with letter labels. Stops when the height is used up (no fixed count),
  // at the end of the candidates, at the fixed count, or at ten cells.
  static ColumnPage column(int candidateCount, const CellMeasure& measure, UpSize area, int candidateSpace,
                           const LayoutOptions& options);

  // Page 0 of the vertical window: a first pass decides how many cells fit
  // in `size` (or in `currentFrame` with a fixed count); when all candidates
  // fit (shrinkWhenAllFit), or with a fixed count, the window shrinks to the
  // sum of (cell height + candidateSpace + bufferHeight) (bufferLinePerCell;
  // else the cells' sum + bufferHeight once); a first cell wider than the
  // window widens it to that width + 10 (the second cell too with letter
  // labels); a second pass places the cells in the final size.
  static ColumnPage verticalFirstPage(int candidateCount, const CellMeasure& measure, const SizeEntry& size,
                                      UpSize currentFrame, const LayoutOptions& options);
  // A later page of the vertical window: one pass in `size` (or in
  // `currentFrame` with a fixed count); the window keeps its size.
  static ColumnPage verticalPage(int candidateCount, const CellMeasure& measure, const SizeEntry& size,
                                 UpSize currentFrame, const LayoutOptions& options);
  // The buffer line of the vertical window in a window of `frame`: at the top
  // (the cells move down by its height: applied to `page`) when the window
  // hangs below the caret, at the bottom when it sits above.
  static BufferLine verticalBufferLine(ColumnPage& page, UpSize frame, bool atBottom, const LayoutOptions& options);

  // A page of the horizontal window: the cells side by side from x = 3 while
  // they fit in the width less the page buttons (15) or up to the fixed
  // count; a first cell wider than the window is cut to width - 30 and is a
  // page of its own. A page that holds the whole list (or a fixed count)
  // shrinks the window to its cells; page buttons show when there are more
  // pages (with a fixed count and not buttonsOnlyWithMorePages: always). `totalCount` is the whole list, `pageCount` the candidates from
  // this page's first on.
  static RowPage horizontalPage(int totalCount, int pageCount, const CellMeasure& measure, const SizeEntry& size,
                                const LayoutOptions& options);

  // The highlight behind a cell, from the cell's frame, the nominal window
  // size and the buffer line's height.
  static UpRect highlightFrame(BarOrientation orientation, const UpRect& cell, UpSize size, double bufferHeight);

  // The caret point and screen: a caret at (0, 0) stands for "unknown" and
  // the mouse pointer serves; the first screen holding the point, else the
  // main screen (none: nothing to show); a point at or above the screen's top
  // plus the window's height is taken to be wrong and the mouse serves.
  static std::optional<Anchor> anchor(UpPoint caret, const std::vector<UpRect>& screens,
                                      const std::optional<UpRect>& mainScreen, UpPoint mouse, double windowHeight);

  // The vertical window below the caret, 15 to its left; at the right edge
  // it jumps to the caret's left by its width + 20; near the bottom it goes
  // above the caret (and its buffer line to its bottom); at the top it is
  // held down and moved 30 to the right.
  static Placement placeVertical(const Anchor& anchor, UpSize frame, bool verticalText);
  // The horizontal window below the caret, clamped at the right edge, raised
  // by 70 near the bottom.
  static Placement placeHorizontal(const Anchor& anchor, double frameWidth, double sizeHeight, bool verticalText);
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_LAYOUT_H_
