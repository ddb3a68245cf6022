#include "ZanvoMac3Setting/panes/ui_candidate_view.h"

#include <cmath>
#include <cstdio>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "ZanvoMac3/candidates/arrow_images.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3/candidates/window_colors.h"

namespace zanvo::setting {

namespace {

using candidates::BarOrientation;
using candidates::CandidateLayout;
using candidates::FontSpec;

// The candidate record's source bit of a candidate found through an assist
// code.
constexpr int64_t kAssistedSource = 0x20;

const candidates::TextMeasurer& measurer() {
  static const candidates::QtTextMeasurer qt;
  return qt;
}

QString qString(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

desk::UpSize CandidateCell::configure(const tables::CodeTable& candidate, const FontSpec& font,
                                      const BaseConfigManager& config, const candidates::TextMeasurer& measurer) {
  candidates::CellCandidate cell;
  cell.table = qString(candidate.table);
  if (candidate.panelTable) cell.panelTable = qString(*candidate.panelTable);
  cell.code = qString(candidate.code);
  cell.preAssistedCode = qString(candidate.preAssistedCode);
  cell.assisted = (candidate.from.rawValue & kAssistedSource) != 0;
  candidates::CellFontSettings fonts;
  fonts.candidateFontName = qString(config.candidateFontName());
  fonts.hideNumber = config.candidateBarHideNumber();
  fonts.revealedAssistIndicate = config.revealedAssistIndicate();
  fonts.candidateOffset = config.candidateOffset();
  fonts.customLabelDivisor = 1.5;
  // The preview shows the candidate's own text: no codes, no conversion.
  content_ = candidates::configureCell(cell, number_, font, false, fonts, candidates::CellTextSettings{}, measurer);
  return content_.size;
}

candidates::CellPaint CandidateCell::paint(bool inVerticalBar, const candidates::CellColorSettings& colors,
                                           bool hideNumber) const {
  return candidates::cellPaint(content_, frame_.size(), isSelected_, inVerticalBar, colors, hideNumber);
}

UI_CandidateView::UI_CandidateView(BaseConfigManager& config, const desk::Appearance& appearance,
                                   BarOrientation orientation, QWidget* parent)
    : QWidget(parent), config_(config), appearance_(appearance), orientation_(orientation) {
  for (int i = 0; i < candidates::kCellCount; ++i) cells_[i] = CandidateCell(i);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  size_ = CandidateLayout::sizeEntry(orientation_, fontSize_);
  setFrameSize({size_.width, size_.height});
}

UI_CandidateView::~UI_CandidateView() = default;

bool UI_CandidateView::darkLook() const {
  return candidates::darkForSkin(config_.skinColor(), candidates::systemIsDark(appearance_));
}

void UI_CandidateView::fontSizeDidChange() {
  size_ = CandidateLayout::sizeEntry(orientation_, fontSize_);
  fontCache_.reset();
  bufferLineShown_ = config_.bufferDisplayPosition() == 1;
  bufferHeight_ = 0;
  if (bufferLineShown_) {
    const double p = candidates::fontSizeValue(fontSize_) / 1.4;
    bufferHeight_ = 6 + p;
    bufferFont_ = candidates::QtTextMeasurer::toQFont({QString(), p, false});
    size_.height += bufferHeight_;
  }
  update();
}

void UI_CandidateView::prepareCells() {
  if (!fontCache_) {
    fontCache_ = candidates::candidateFont(qString(config_.candidateFontName()),
                                           candidates::fontSizeValue(fontSize_), measurer());
  }
  visibleCells_.clear();
}

candidates::CellMeasure UI_CandidateView::measure() {
  return [this](int i) { return cells_[i].configure(candidates_.at(i), *fontCache_, config_, measurer()); };
}

candidates::LayoutOptions UI_CandidateView::layoutOptions() const {
  candidates::LayoutOptions options;
  options.candidateNumber = config_.candidateNumber();
  options.pageButton = config_.pageButton();
  options.bufferHeight = bufferHeight_;
  options.shrinkWhenAllFit = false;
  options.bufferLinePerCell = false;
  options.buttonsOnlyWithMorePages = false;
  return options;
}

void UI_CandidateView::setVisibleCells(const std::vector<desk::UpRect>& frames) {
  visibleCells_.clear();
  for (size_t i = 0; i < frames.size() && i < cells_.size(); ++i) {
    cells_[i].setFrame(frames[i]);
    visibleCells_.push_back(&cells_[i]);
  }
}

void UI_CandidateView::setFrameSize(desk::UpSize size) {
  frame_ = size;
  resize(static_cast<int>(std::ceil(size.width * scale_)), static_cast<int>(std::ceil(size.height * scale_)));
  update();
}

void UI_CandidateView::setScale(double scale) {
  scale_ = scale;
  setFrameSize(frame_);
}

void UI_CandidateView::setAlphaValue(double alpha) {
  alpha_ = alpha;
  update();
}

void UI_CandidateView::selectCandidate(int index) {
  const int count = static_cast<int>(visibleCells_.size());
  if (count > 0 && index >= 0 && index < count) {
    selectedIndex_ = index;
    for (CandidateCell* cell : visibleCells_) cell->setSelected(false);
    visibleCells_[index]->setSelected(true);
    highlightHidden_ = config_.selectNoBG();
    highlightFrame_ = CandidateLayout::highlightFrame(orientation_, visibleCells_[index]->frame(),
                                                      {size_.width, size_.height}, bufferHeight_);
  } else {
    selectedIndex_ = 0;
    highlightHidden_ = true;
  }
  update();
}

void UI_CandidateView::applyColors(const QString& bufferText) {
  highlightColor_ = candidates::highlightColor(config_.selectedColor());
  background_ = candidates::backgroundColor(darkLook());
  if (bufferLineShown_) {
    const bool dark = darkLook();
    bufferTextColor_ = candidates::colorFromRGBValue(dark ? config_.candidateFontColorDark()
                                                          : config_.candidateFontColorLight());
    bufferText_ = bufferText;
    const desk::UpRect& f = bufferLine_.field;
    std::printf("buffer line: (%g, %g, %g, %g)\n", f.x, f.y, f.width, f.height);
    std::fflush(stdout);
  }
  update();
}

candidates::CellColorSettings UI_CandidateView::cellColors() const {
  candidates::CellColorSettings colors;
  colors.selectNoBG = config_.selectNoBG();
  colors.selectedColor = config_.selectedColor();
  colors.fontColorLight = config_.candidateFontColorLight();
  colors.fontColorDark = config_.candidateFontColorDark();
  // The numbers as the candidate window draws them: grey was too faint to
  // read on the dark look's background.
  colors.dark = darkLook();
  return colors;
}

void UI_CandidateView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(alpha_);
  painter.scale(scale_, scale_);
  const double h = frame_.height;

  // The bar: its background in a rounded rectangle with a thin grey rim.
  QRectF bar(0.5, 0.5, frame_.width - 1, frame_.height - 1);
  painter.setPen(QPen(candidates::grayColor(), 1));
  painter.setBrush(background_);
  painter.drawRoundedRect(bar, kCornerRadius, kCornerRadius);
  painter.setPen(Qt::NoPen);

  if (!highlightHidden_) {
    painter.setBrush(highlightColor_);
    painter.drawRoundedRect(desk::flipInside(highlightFrame_, h), kHighlightRadius, kHighlightRadius);
  }
  paintExtras(painter);

  const candidates::CellColorSettings colors = cellColors();
  const bool vertical = orientation_ == BarOrientation::kVertical;
  const bool hideNumber = config_.candidateBarHideNumber();
  for (const CandidateCell* cell : visibleCells_) {
    const QRectF rect = desk::flipInside(cell->frame(), h);
    painter.save();
    painter.translate(rect.topLeft());
    candidates::paintCell(painter, cell->content(), cell->paint(vertical, colors, hideNumber), rect.height());
    painter.restore();
  }

  if (bufferLineShown_) {
    painter.fillRect(desk::flipInside(bufferLine_.separator, h), candidates::separatorColor(darkLook()));
    painter.setPen(bufferTextColor_);
    painter.setFont(bufferFont_);
    painter.drawText(desk::flipInside(bufferLine_.field, h), Qt::AlignLeft | Qt::AlignVCenter, bufferText_);
  }
}

UI_CandidateView_V::UI_CandidateView_V(BaseConfigManager& config, const desk::Appearance& appearance,
                                       QWidget* parent)
    : UI_CandidateView(config, appearance, BarOrientation::kVertical, parent) {}

void UI_CandidateView_V::setCandidates(const std::vector<tables::CodeTable>& list) {
  if (list.empty()) {
    candidates_.clear();
    return;
  }
  candidates_ = list;
  prepareCells();
  const candidates::LayoutOptions options = layoutOptions();
  const int count = static_cast<int>(std::min<size_t>(candidates_.size(), candidates::kCellCount));
  candidates::ColumnPage page =
      CandidateLayout::verticalFirstPage(count, measure(), size_, {size_.width, size_.height}, options);
  setBufferLine(CandidateLayout::verticalBufferLine(page, page.frame, false, options));
  setVisibleCells(page.cells);
  separators_ = page.separators;
  setFrameSize(page.frame);
  if (!visibleCells_.empty()) selectCandidate(0);
}

void UI_CandidateView_V::paintExtras(QPainter& painter) {
  // The last row has nothing below it to separate.
  const QColor color = candidates::separatorColor(darkLook());
  for (size_t i = 0; i < separators_.size() && i + 1 < candidates::kCellCount; ++i) {
    painter.fillRect(desk::flipInside(separators_[i], frameSize().height), color);
  }
}

UI_CandidateView_H::UI_CandidateView_H(BaseConfigManager& config, const desk::Appearance& appearance,
                                       QWidget* parent)
    : UI_CandidateView(config, appearance, BarOrientation::kHorizontal, parent), hasArrows_(config.pageButton()) {
  if (!hasArrows_) return;
  const candidates::PageButtonImages images = candidates::makePageButtonImages();
  upW_ = images.upLight;
  downW_ = images.downLight;
  upD_ = images.upDark;
  downD_ = images.downDark;
}

void UI_CandidateView_H::setCandidates(const std::vector<tables::CodeTable>& list) {
  if (list.empty()) {
    candidates_.clear();
    return;
  }
  candidates_ = list;
  prepareCells();
  candidates::LayoutOptions options = layoutOptions();
  options.pageButton = hasArrows_;
  const int count = static_cast<int>(candidates_.size());
  page_ = CandidateLayout::horizontalPage(count, std::min(count, candidates::kCellCount), measure(), size_, options);
  setBufferLine(page_.bufferLine);
  setVisibleCells(page_.cells);
  setFrameSize(page_.frame);
  if (!visibleCells_.empty()) selectCandidate(0);
}

void UI_CandidateView_H::applyColors(const QString& bufferText) {
  if (hasArrows_) {
    const bool dark = darkLook();
    upImage_ = dark ? upD_ : upW_;
    downImage_ = dark ? downD_ : downW_;
  }
  UI_CandidateView::applyColors(bufferText);
}

void UI_CandidateView_H::paintExtras(QPainter& painter) {
  if (!arrowsShown()) return;
  painter.save();
  painter.setOpacity(painter.opacity() * 0.5);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const auto& [frame, image] : {std::pair{page_.upButton, upImage_}, std::pair{page_.downButton, downImage_}}) {
    if (image.isNull()) continue;
    const QRectF target = desk::flipInside(frame, frameSize().height);
    // Scaled proportionally into the button.
    QSizeF size = image.deviceIndependentSize().scaled(target.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
  }
  painter.restore();
}

}  // namespace zanvo::setting
