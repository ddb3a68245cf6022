// CandidatesVController: the candidate window with one candidate per row,
// top to bottom, a thin separator under each row. Page 0 shrinks the window
// to its cells when the whole list fits; the window hangs below the caret or,
// near the bottom of the screen, sits above it with the buffer line at its
// bottom.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_V_CONTROLLER_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_V_CONTROLLER_H_

#include "ZanvoMac3/candidates/candidate_controller.h"

namespace zanvo::candidates {

class CandidatesVController final : public CandidateController {
  Q_OBJECT

 public:
  explicit CandidatesVController(CandidateContext& context);

  void reloadCells() override;
  void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) override;

  // Inspection: the separators' frames (y-up) and whether each shows.
  const std::vector<desk::UpRect>& separatorFrames() const { return separatorFrames_; }
  bool separatorShown(int i) const { return !separators_[i]->isHidden(); }

 protected:
  void applyFontSize(FontSize size) override;
  void layoutCells(int from, int to) override;
  void place(const Anchor& anchor) override;
  void syncExtras(double contentHeight) override;

 private:
  void applyPage(const ColumnPage& page);
  void applyWithBufferLine();

  // The current page as laid out, before the buffer line moves it.
  ColumnPage basePage_;

  std::array<FillView*, kCellCount> separators_{};
  std::vector<desk::UpRect> separatorFrames_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATES_V_CONTROLLER_H_
