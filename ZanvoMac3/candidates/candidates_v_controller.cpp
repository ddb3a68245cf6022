#include "ZanvoMac3/candidates/candidates_v_controller.h"

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/window_colors.h"

namespace zanvo::candidates {

CandidatesVController::CandidatesVController(CandidateContext& context)
    : CandidateController(context, BarOrientation::kVertical) {
  for (int i = 0; i < kCellCount; ++i) {
    auto* separator = new FillView(0, window_);
    separator->setColor(separatorColor(isDark()));
    separator->hide();
    separators_[i] = separator;
  }
  // The last row has no row below it to separate.
  separators_[kCellCount - 1]->setWindowOpacity(0);
  separators_[kCellCount - 1]->setColor(Qt::transparent);
  // The cells draw over the separators.
  for (CandidateCell* cell : reuseCells_) cell->raise();
}

void CandidatesVController::applyFontSize(FontSize size) {
  size_ = CandidateLayout::sizeEntry(BarOrientation::kVertical, size);
}

void CandidatesVController::applyPage(const ColumnPage& page) {
  setVisibleCells(page.cells);
  separatorFrames_ = page.separators;
  const QColor color = separatorColor(isDark());
  for (int i = 0; i < kCellCount - 1; ++i) separators_[i]->setColor(color);
}

void CandidatesVController::reloadCells() {
  if (!fetchCandidates()) {
    basePage_ = ColumnPage{{}, {}, frame_.size()};
    return;
  }
  prepareFont();
  const int count = static_cast<int>(candidates_.size());
  basePage_ = CandidateLayout::verticalFirstPage(count, measureFrom(0), size_, frame_.size(), layoutOptions());
  setFrameSize(basePage_.frame);
  applyWithBufferLine();
  currentPage_ = 0;
  pageRanges_.reset(static_cast<int>(visibleCells_.size()));
}

void CandidatesVController::layoutCells(int from, int to) {
  prepareFont();
  basePage_ = CandidateLayout::verticalPage(to - from, measureFrom(from), size_, frame_.size(), layoutOptions());
  applyWithBufferLine();
}

void CandidatesVController::applyWithBufferLine() {
  // Every page sits under (or above) the buffer line, wherever the last
  // placement put it.
  ColumnPage page = basePage_;
  setBufferLine(CandidateLayout::verticalBufferLine(page, frame_.size(), bufferAtBottom_, layoutOptions()));
  applyPage(page);
  sync();
}

void CandidatesVController::showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) {
  std::optional<Anchor> anchor = beginShow(client, buffer, alphaIndex);
  if (!anchor) return;
  place(*anchor);
  if (!visibleCells_.empty()) selectCandidate(0);
  presentWindow(buffer);
}

void CandidatesVController::place(const Anchor& anchor) {
  const Placement placement = CandidateLayout::placeVertical(anchor, frame_.size(), verticalText());
  bufferAtBottom_ = placement.bufferAtBottom;
  setFrameOrigin(placement.origin);
  applyWithBufferLine();
}

void CandidatesVController::syncExtras(double contentHeight) {
  for (int i = 0; i < kCellCount; ++i) {
    const bool shown = i < static_cast<int>(visibleCells_.size()) && i < static_cast<int>(separatorFrames_.size());
    if (shown) separators_[i]->setGeometry(desk::flipInside(separatorFrames_[i], contentHeight).toRect());
    separators_[i]->setVisible(shown);
  }
}

}  // namespace zanvo::candidates
