// CandidatesHController: the candidate window with the candidates side by
// side in one row and, when the pageButton setting was on at construction,
// two small page buttons at its right end. A page that holds the whole list
// shrinks the window to its cells; the window hangs below the caret, pushed
// left at the screen's right edge and raised above the caret near the
// bottom.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_H_CONTROLLER_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_H_CONTROLLER_H_

#include <QAbstractButton>

#include "ZanvoMac3/candidates/arrow_images.h"
#include "ZanvoMac3/candidates/candidate_controller.h"

namespace zanvo::candidates {

// A borderless button that draws its arrow image, half transparent.
class PageButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PageButton(QWidget* parent);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class CandidatesHController final : public CandidateController {
  Q_OBJECT

 public:
  explicit CandidatesHController(CandidateContext& context);

  void reloadCells() override;
  void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) override;

  // Inspection: the buttons (absent without pageButton at construction).
  PageButton* upButton() const { return upButton_; }
  PageButton* downButton() const { return downButton_; }
  bool buttonsShown() const { return page_.buttonsShown; }
  const desk::UpRect& upButtonFrame() const { return page_.upButton; }
  const desk::UpRect& downButtonFrame() const { return page_.downButton; }
  const PageButtonImages& buttonImages() const { return images_; }

 protected:
  void applyFontSize(FontSize size) override;
  void layoutCells(int from, int to) override;
  void positionPageButtons() override;
  void place(const Anchor& anchor) override;
  void syncExtras(double contentHeight) override;

 private:
  PageButton* upButton_ = nullptr;
  PageButton* downButton_ = nullptr;
  PageButtonImages images_;
  RowPage page_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_H_CONTROLLER_H_
