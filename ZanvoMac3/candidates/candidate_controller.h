// CandidateController: the floating window that lists the candidates of the
// current buffer beside the client's caret: ten reusable cells, a highlight
// behind the selected one, an optional line with the typed buffer, and the
// pages of the whole list. CandidatesVController (one candidate per row) and
// CandidatesHController (one row with page buttons) give it its shape.
//
// The window is a top-level QWidget that never takes the focus: frameless,
// a tool tip to the window system, not accepting focus and shown without
// activating, so that the client keeps its focus. Its corners are rounded by
// a mask. Where the window system can hold a picture for it (X11), it maps
// with its picture already there (CandidateContext::showPainted) instead of
// waiting for Qt's first paint behind the keys still queued.
//
// Geometry is kept y-up (candidate_layout.h) in the controller and flipped
// once, in sync(), onto the widgets.
//
// Clicks on cells act on the window the cells belong to: a click on another
// candidate highlights it, a click on the highlighted one commits it. A right
// click highlights the cell and opens the menu to pin or delete it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTROLLER_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTROLLER_H_

#include <array>
#include <memory>
#include <vector>

#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ZanvoMac3/candidates/candidate_bar.h"
#include "ZanvoMac3/candidates/candidate_cell.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/candidate_layout.h"
#include "ZanvoMac3/candidates/page_ranges.h"

namespace zanvo::candidates {

// A plain view filled with one colour, optionally with round corners: the
// highlight, the separators and the buffer line's rule.
class FillView : public QWidget {
  Q_OBJECT

 public:
  FillView(double radius, QWidget* parent);
  void setColor(const QColor& color);
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  QColor color_;
};

class CandidateController : public QObject, public CandidateBar {
  Q_OBJECT

 public:
  // The content's and the highlight's corner radii.
  static constexpr double kCornerRadius = 8;
  static constexpr double kHighlightRadius = 6;

  ~CandidateController() override;

  BarOrientation orientation() const { return orientation_; }

  // CandidateBar.
  void setFontSize(FontSize size) override;
  FontSize fontSize() const override { return fontSize_; }
  void setAlphaIndex(bool alphaIndex) override { alphaIndex_ = alphaIndex; }
  bool alphaIndex() const override { return alphaIndex_; }
  void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) override;
  // With a screen reader: whether the window shows; otherwise whether it has
  // cells.
  bool isVisible() const override;
  void followCaret(const ImClient* client) override;
  void hide() override;
  bool nextPage() override;
  bool previousPage() override;
  int selectedIndex() const override { return selectedIndex_; }
  int currentPage() const override { return currentPage_; }
  int currentPageStart() const override;
  std::vector<VisibleCandidate> visibleCandidateCells() const override;
  void selectCandidate(int index) override;
  void commitSelected() override;

  // The context menu's actions on the highlighted candidate.
  void deleteCandidate();
  void toFirst();
  // The context menu for the highlighted candidate (the caller owns it).
  QMenu* makeContextMenu();

  // Inspection (tests, the preview, the touch bar).
  QWidget* window() const { return window_; }
  const std::vector<CandidateCell*>& visibleCells() const { return visibleCells_; }
  const std::array<CandidateCell*, kCellCount>& reuseCells() const { return reuseCells_; }
  const CodeTableList& candidates() const { return candidates_; }
  const PageRanges& pageRanges() const { return pageRanges_; }
  // The window's frame on the desktop, y-up.
  const desk::UpRect& frame() const { return frame_; }
  // The nominal size from the size table (with the buffer line).
  desk::UpSize size() const { return {size_.width, size_.height}; }
  int candidateSpace() const { return size_.candidateSpace; }
  double bufferHeight() const { return bufferHeight_; }
  const desk::UpRect& highlightFrame() const { return highlightFrame_; }
  bool highlightHidden() const { return highlight_->isHidden(); }
  const QColor& highlightColor() const { return highlight_->color(); }
  QLabel* bufferField() const { return bufferField_; }
  const desk::UpRect& bufferFieldFrame() const { return bufferFieldFrame_; }
  // Whether the buffer line sits at the bottom (the window above the caret).
  bool bufferAtBottom() const { return bufferAtBottom_; }

 signals:
  // The context menu is about to pop up (tests look at it).
  void contextMenuAboutToShow(QMenu* menu);
  // A screen-reader announcement was posted for `cell`: the focus moved to
  // it, or (focus false) the page it leads changed.
  void announced(CandidateCell* cell, bool focus);

 protected:
  CandidateController(CandidateContext& context, BarOrientation orientation);

  // Subclasses: the size table, the fetch of the list and page 0, the layout
  // of candidates [from, to) as the current page, the page buttons.
  virtual void applyFontSize(FontSize size) = 0;
  virtual void layoutCells(int from, int to) = 0;
  virtual void positionPageButtons() {}
  // Puts the frame (and what depends on its side of the caret) beside the
  // anchor, for the page laid out.
  virtual void place(const Anchor& anchor) = 0;

  // Asks the active controller for its candidates; false (after hide())
  // when there is no usable answer.
  bool fetchCandidates();
  // The candidate font; empties the visible cells (prepareFont).
  void prepareFont();
  // Measures cell i with candidate `from` + i.
  CellMeasure measureFrom(int from);
  LayoutOptions layoutOptions() const;
  bool verticalText() const;
  // The common start of showCandidates: reloads and colours; the caret
  // point and its screen, or none when nothing is to be shown.
  std::optional<Anchor> beginShow(const ImClient* client, const QString& buffer, bool alphaIndex);
  // The caret point of `client` (none: the pointer) and its screen.
  std::optional<Anchor> anchorFor(const ImClient* client) const;
  // Orders the window front or out and fills the buffer line.
  void presentWindow(const QString& buffer);
  // Makes the first `count` reuse cells the visible ones, with these frames.
  void setVisibleCells(const std::vector<desk::UpRect>& frames);
  // Flips every y-up frame onto its widget.
  void sync();
  void setFrameSize(desk::UpSize size) { frame_.width = size.width, frame_.height = size.height; }
  void setFrameOrigin(desk::UpPoint origin) { frame_.x = origin.x, frame_.y = origin.y; }
  void setBufferLine(const BufferLine& line);
  void announceLater(CandidateCell* cell, bool focus);
  // Widgets of a subclass placed by sync() (separators, page buttons).
  virtual void syncExtras(double contentHeight) { (void)contentHeight; }

  CandidateContext& context_;
  const BarOrientation orientation_;
  QWidget* window_;
  FillView* highlight_;
  FillView* bufferSep_;
  QLabel* bufferField_;
  std::array<CandidateCell*, kCellCount> reuseCells_{};
  std::vector<CandidateCell*> visibleCells_;
  CodeTableList candidates_;
  PageRanges pageRanges_;
  std::optional<FontSpec> fontCache_;
  SizeEntry size_;
  double bufferHeight_ = 0;
  FontSize fontSize_ = FontSize::s16;
  bool alphaIndex_ = false;
  int selectedIndex_ = 0;
  int currentPage_ = 0;
  bool bufferAtBottom_ = false;
  desk::UpRect frame_;
  desk::UpRect highlightFrame_;
  desk::UpRect bufferSepFrame_;
  desk::UpRect bufferFieldFrame_;

 private:
  void didClickCell(CandidateCell* cell);
  void didRightClickCell(CandidateCell* cell, QPoint globalPosition);
  void fontSizeDidChange();
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTROLLER_H_
