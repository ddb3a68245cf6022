#include "ZanvoMac3/candidates/candidates_h_controller.h"

#include <QPainter>

#include "ZanvoMac3/candidates/dark_mode.h"

namespace zanvo::candidates {

PageButton::PageButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void PageButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

void PageButton::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(0.5);
  // Scaled proportionally into the button.
  QSizeF size = image_.deviceIndependentSize().scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
  QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, image_);
}

CandidatesHController::CandidatesHController(CandidateContext& context)
    : CandidateController(context, BarOrientation::kHorizontal) {
  if (!context_.config->pageButton()) return;
  upButton_ = new PageButton(window_);
  downButton_ = new PageButton(window_);
  upButton_->setAccessibleName(QStringLiteral("上一页"));
  downButton_->setAccessibleName(QStringLiteral("下一页"));
  upButton_->hide();
  downButton_->hide();
  connect(upButton_, &QAbstractButton::clicked, this, [this] { previousPage(); });
  connect(downButton_, &QAbstractButton::clicked, this, [this] { nextPage(); });
  images_ = makePageButtonImages();
}

void CandidatesHController::applyFontSize(FontSize size) {
  size_ = CandidateLayout::sizeEntry(BarOrientation::kHorizontal, size);
}

void CandidatesHController::reloadCells() {
  if (!fetchCandidates()) {
    page_.cells.clear();
    page_.buttonsShown = false;
    return;
  }
  currentPage_ = 0;
  layoutCells(0, static_cast<int>(candidates_.size()));
  pageRanges_.reset(static_cast<int>(visibleCells_.size()));
}

void CandidatesHController::layoutCells(int from, int to) {
  prepareFont();
  LayoutOptions options = layoutOptions();
  options.pageButton = upButton_ != nullptr;
  page_ = CandidateLayout::horizontalPage(static_cast<int>(candidates_.size()), to - from, measureFrom(from), size_,
                                          options);
  setVisibleCells(page_.cells);
  positionPageButtons();
}

void CandidatesHController::positionPageButtons() {
  setBufferLine(page_.bufferLine);
  setFrameSize(page_.frame);
  sync();
  if (!visibleCells_.empty()) selectCandidate(0);
}

void CandidatesHController::showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) {
  std::optional<Anchor> anchor = beginShow(client, buffer, alphaIndex);
  if (!anchor) return;
  if (upButton_) {
    upButton_->setImage(isDark() ? images_.upDark : images_.upLight);
    downButton_->setImage(isDark() ? images_.downDark : images_.downLight);
  }
  place(*anchor);
  presentWindow(buffer);
}

void CandidatesHController::place(const Anchor& anchor) {
  const Placement placement =
      CandidateLayout::placeHorizontal(anchor, frame_.width, size_.height, layoutOptions().verticalText);
  setFrameOrigin(placement.origin);
}

void CandidatesHController::syncExtras(double contentHeight) {
  if (!upButton_) return;
  upButton_->setGeometry(desk::flipInside(page_.upButton, contentHeight).toRect());
  downButton_->setGeometry(desk::flipInside(page_.downButton, contentHeight).toRect());
  upButton_->setVisible(page_.buttonsShown);
  downButton_->setVisible(page_.buttonsShown);
  upButton_->raise();
  downButton_->raise();
}

}  // namespace zanvo::candidates
