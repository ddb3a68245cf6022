// CandidateCell: the view of one candidate in a candidate window: its label
// and text (cell_content.h), drawn in the colours of its selection state and
// the appearance. A left click emits clicked(), a right click
// rightClicked(); the window that owns the cell listens. For screen readers
// the cell is a button whose name is the candidate's spoken form
// (voice_over_reading.h) and whose press action clicks it.
//
// The cell keeps its frame in the window's y-up coordinates (upFrame); the
// window flips it when it sets the geometry.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CELL_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CELL_H_

#include <QWidget>

#include "ZanvoMac3/candidates/cell_content.h"
#include "engine/constant/code_table.h"

namespace zanvo::candidates {

struct CandidateContext;

class CandidateCell : public QWidget {
  Q_OBJECT

 public:
  // `inVerticalWindow` chooses the gap after the label (10, else 5).
  CandidateCell(int number, const CandidateContext& context, bool inVerticalWindow, QWidget* parent);

  int number() const { return number_; }
  const CellContent& content() const { return content_; }
  const QString& candidateContent() const { return content_.text.candidateContent; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

  const desk::UpRect& upFrame() const { return upFrame_; }
  void setUpFrame(const desk::UpRect& frame) { upFrame_ = frame; }

  // Builds the label and text for `candidate` and measures them
  // (CandidateCell.configure): the content size the layout places.
  desk::UpSize configure(const CodeTable& candidate, const FontSpec& font, bool alphaIndex);

  // The spoken form of the candidate.
  QString accessibleReading() const;

  // The candidate record's fields that a cell reads.
  static CellCandidate cellCandidate(const CodeTable& candidate);

 signals:
  void clicked(CandidateCell* cell);
  void rightClicked(CandidateCell* cell, QPoint globalPosition);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const int number_;
  const CandidateContext& context_;
  const bool inVerticalWindow_;
  CellContent content_;
  bool selected_ = false;
  bool pressed_ = false;
  desk::UpRect upFrame_;
};

// The settings of `context` that decide a cell's text, font and colours, as
// they are now.
CellTextSettings cellTextSettings(const CandidateContext& context);
CellFontSettings cellFontSettings(const CandidateContext& context);
CellColorSettings cellColorSettings(const CandidateContext& context);

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CELL_H_
