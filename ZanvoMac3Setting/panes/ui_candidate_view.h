// The candidate bar preview of the appearance pane: a small imitation of the
// input method's candidate window that draws a buffer text and sample
// candidates with the candidate-bar settings as they are stored now. It never
// pages and takes no clicks; its page arrows are decoration.
//
//   UI_CandidateView    the base: size tables, font, cells, highlight,
//                       colours, the buffer line; it paints everything itself
//   UI_CandidateView_V  one candidate per row, with separators
//   UI_CandidateView_H  one row, with page arrows when PageButton is on
//
// The geometry is the input method's (CandidateLayout) with the preview's own
// rules: the vertical bar keeps the size table's height unless the count is
// fixed, a fixed count adds the buffer line once, a fixed count shows the
// arrows; the labels of unselected cells are grey, a custom font's labels
// are its size / 1.5.
//
// Look: dark exactly when SkinColor is 2, or 0 on a dark desktop, or 3 on a
// light one, worked out whenever it is needed (the separators and the buffer
// line too), so a new skin shows at once.
//
// Frames are y-up inside the bar (platform/desk/geometry.h). The widget is
// the bar's frame times scale(); the pane scales a preview wider than
// itself. alphaValue is the preview's opacity, which the pane fades.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_UI_CANDIDATE_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_UI_CANDIDATE_VIEW_H_

#include <array>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include "ZanvoMac3/candidates/candidate_layout.h"
#include "ZanvoMac3/candidates/cell_content.h"
#include "ZanvoMac3/candidates/font_size.h"
#include "config/base_config_manager.h"
#include "platform/desk/appearance.h"
#include "tables/code_table_record.h"

namespace zanvo::setting {

// One candidate of the preview: what it shows, where, and whether it is the
// selected one. Drawn by its bar.
class CandidateCell {
 public:
  explicit CandidateCell(int number = 0) : number_(number) {}

  // 0 .. 9; the label drawn is number + 1, "0" for 9.
  int number() const { return number_; }
  const QString& candidateContent() const { return content_.text.candidateContent; }
  const candidates::CellContent& content() const { return content_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected) { isSelected_ = selected; }
  const desk::UpRect& frame() const { return frame_; }
  void setFrame(const desk::UpRect& frame) { frame_ = frame; }

  // Builds the label and the text of `candidate` in `font` and measures
  // them: (label width + text width + 16, text height).
  desk::UpSize configure(const tables::CodeTable& candidate, const candidates::FontSpec& font,
                         const BaseConfigManager& config, const candidates::TextMeasurer& measurer);
  // Where the label and the text go in the cell as it is now.
  candidates::CellPaint paint(bool inVerticalBar, const candidates::CellColorSettings& colors,
                              bool hideNumber) const;

 private:
  int number_;
  candidates::CellContent content_;
  bool isSelected_ = false;
  desk::UpRect frame_;
};

class UI_CandidateView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)

 public:
  static constexpr const char* kBufferText = "zanwoshurufa";
  static constexpr double kCornerRadius = 8;
  static constexpr double kHighlightRadius = 6;

  ~UI_CandidateView() override;

  candidates::BarOrientation orientation() const { return orientation_; }

  // The font size; fontSizeDidChange() applies it.
  void setFontSize(candidates::FontSize size) { fontSize_ = size; }
  candidates::FontSize fontSize() const { return fontSize_; }
  // The size table's entry, the buffer line (BufferDisplayPosition 1) and
  // its font; drops the font cache.
  void fontSizeDidChange();
  // Shows `list`; an empty list only empties candidates().
  virtual void setCandidates(const std::vector<tables::CodeTable>& list) = 0;
  // The highlight's colour, the background, the buffer line's text and
  // colours (and the arrows' images of the horizontal bar).
  virtual void applyColors(const QString& bufferText);
  // Selects visible cell `index` and places the highlight; an index outside
  // the visible cells selects none (selectedIndex 0, highlight hidden).
  void selectCandidate(int index);

  // Whether the preview has the dark look now.
  bool darkLook() const;

  // Inspection (the pane and tests).
  const std::vector<tables::CodeTable>& candidates() const { return candidates_; }
  const std::vector<CandidateCell*>& visibleCandidateCells() const { return visibleCells_; }
  const std::array<CandidateCell, candidates::kCellCount>& reuseCandidateCells() const { return cells_; }
  // `size`: the size table's width and height (with the buffer line).
  desk::UpSize barSize() const { return {size_.width, size_.height}; }
  int candidateSpace() const { return size_.candidateSpace; }
  double bufferHeight() const { return bufferHeight_; }
  // The bar's own frame, unscaled.
  desk::UpSize frameSize() const { return frame_; }
  int selectedIndex() const { return selectedIndex_; }
  bool highlightHidden() const { return highlightHidden_; }
  const desk::UpRect& highlightFrame() const { return highlightFrame_; }
  const QColor& highlightColor() const { return highlightColor_; }
  const QColor& background() const { return background_; }
  bool bufferLineShown() const { return bufferLineShown_; }
  const QString& bufferLineText() const { return bufferText_; }
  const desk::UpRect& bufferFieldFrame() const { return bufferLine_.field; }
  const QFont& bufferFont() const { return bufferFont_; }
  const QColor& bufferTextColor() const { return bufferTextColor_; }
  // The colours a cell is drawn with now.
  candidates::CellColorSettings cellColors() const;

  // Drawn at `scale` times its frame; the widget's size follows.
  void setScale(double scale);
  double scale() const { return scale_; }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);

 protected:
  UI_CandidateView(BaseConfigManager& config, const desk::Appearance& appearance,
                   candidates::BarOrientation orientation, QWidget* parent);

  // The candidate font (cached); empties the visible cells.
  void prepareCells();
  // Measures reusable cell i with candidates()[i].
  candidates::CellMeasure measure();
  candidates::LayoutOptions layoutOptions() const;
  // Makes the first cells of `frames` the visible ones.
  void setVisibleCells(const std::vector<desk::UpRect>& frames);
  void setFrameSize(desk::UpSize size);
  void setBufferLine(const candidates::BufferLine& line) { bufferLine_ = line; }
  // What a bar draws over its cells: separators, arrows.
  virtual void paintExtras(QPainter& painter) { (void)painter; }

  void paintEvent(QPaintEvent* event) override;

  BaseConfigManager& config_;
  const desk::Appearance& appearance_;
  std::vector<tables::CodeTable> candidates_;
  std::array<CandidateCell, candidates::kCellCount> cells_;
  std::vector<CandidateCell*> visibleCells_;
  candidates::SizeEntry size_;

 private:
  const candidates::BarOrientation orientation_;
  candidates::FontSize fontSize_ = candidates::FontSize::s16;
  std::optional<candidates::FontSpec> fontCache_;
  double bufferHeight_ = 0;
  bool bufferLineShown_ = false;
  QFont bufferFont_;
  QString bufferText_;
  QColor bufferTextColor_;
  candidates::BufferLine bufferLine_;
  desk::UpSize frame_;
  int selectedIndex_ = 0;
  bool highlightHidden_ = true;
  desk::UpRect highlightFrame_;
  QColor highlightColor_;
  QColor background_ = Qt::white;
  double scale_ = 1;
  double alpha_ = 1;
};

class UI_CandidateView_V final : public UI_CandidateView {
  Q_OBJECT

 public:
  UI_CandidateView_V(BaseConfigManager& config, const desk::Appearance& appearance, QWidget* parent = nullptr);

  void setCandidates(const std::vector<tables::CodeTable>& list) override;

  // The separator under each visible cell.
  const std::vector<desk::UpRect>& separators() const { return separators_; }

 protected:
  void paintExtras(QPainter& painter) override;

 private:
  std::vector<desk::UpRect> separators_;
};

class UI_CandidateView_H final : public UI_CandidateView {
  Q_OBJECT

 public:
  UI_CandidateView_H(BaseConfigManager& config, const desk::Appearance& appearance, QWidget* parent = nullptr);

  void setCandidates(const std::vector<tables::CodeTable>& list) override;
  void applyColors(const QString& bufferText) override;

  // Whether the bar has arrows (PageButton when it was made) and shows them.
  bool hasArrows() const { return hasArrows_; }
  bool arrowsShown() const { return hasArrows_ && page_.buttonsShown; }
  const desk::UpRect& upButtonFrame() const { return page_.upButton; }
  const desk::UpRect& downButtonFrame() const { return page_.downButton; }
  // The arrows' images as applyColors chose them.
  const QImage& upButtonImage() const { return upImage_; }
  const QImage& downButtonImage() const { return downImage_; }
  // The four images: up and down for the light (_w) and the dark (_d) look.
  const QImage& upButtonImageW() const { return upW_; }
  const QImage& upButtonImageD() const { return upD_; }

 protected:
  void paintExtras(QPainter& painter) override;

 private:
  bool hasArrows_;
  candidates::RowPage page_;
  QImage upW_, downW_, upD_, downD_;
  QImage upImage_, downImage_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_UI_CANDIDATE_VIEW_H_
