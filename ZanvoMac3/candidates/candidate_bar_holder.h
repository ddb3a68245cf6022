// CandidateBarHolder: the owner of the input method's candidate window. It
// keeps the window the settings chose (vertical or horizontal) and, while
// the key road lists candidates with letter labels, a temporary vertical
// one; every operation goes to the window in use (activeBar). Windows are
// made by one factory, so that a front end can supply its own bar (the IBus
// panel under Wayland).
//
// There is one holder per program, made by createShared with the program's
// context and reached through shared(); tests make their own.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_HOLDER_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_HOLDER_H_

#include <functional>
#include <memory>
#include <vector>

#include "ZanvoMac3/candidates/candidate_bar.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/candidate_layout.h"

namespace zanvo::candidates {

class CandidateBarHolder {
 public:
  using BarFactory = std::function<std::unique_ptr<CandidateBar>(BarOrientation)>;

  // The Qt windows (CandidatesVController, CandidatesHController).
  static BarFactory windowFactory(CandidateContext& context);

  // Builds the first window (reload). An empty factory makes Qt windows.
  explicit CandidateBarHolder(CandidateContext& context, BarFactory factory = {});

  // The program's holder; createShared must have run.
  static CandidateBarHolder& shared();
  static CandidateBarHolder& createShared(CandidateContext& context, BarFactory factory = {});
  // Before the QApplication ends.
  static void destroyShared();

  // A new window of the orientation the settings now ask for, with the
  // stored font size (s16 for a value outside the six); the old one goes.
  // The temporary window is left alone.
  void reload();

  bool alphaIndex() const { return alphaIndex_; }
  void setAlphaIndex(bool alphaIndex) { alphaIndex_ = alphaIndex; }
  // With alphaIndex: makes the temporary vertical window unless there is
  // one; without: hides and drops it.
  void setTemporaryVerticalBar();

  // The temporary window while alphaIndex is set and it exists, else the
  // settings' window.
  CandidateBar& activeBar();
  CandidateBar& currentBar() { return *currentBar_; }
  CandidateBar* temporaryBar() { return tmpVBar_.get(); }

  void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) {
    activeBar().showCandidates(client, buffer, alphaIndex);
  }
  bool isVisible() { return activeBar().isVisible(); }
  void followCaret(const ImClient* client) { activeBar().followCaret(client); }
  void reloadCells() { activeBar().reloadCells(); }
  void hide() { activeBar().hide(); }
  bool previousPage() { return activeBar().previousPage(); }
  bool nextPage() { return activeBar().nextPage(); }
  int selectedIndex() { return activeBar().selectedIndex(); }
  int currentPage() { return activeBar().currentPage(); }
  int currentPageStart() { return activeBar().currentPageStart(); }
  std::vector<VisibleCandidate> visibleCandidateCells() { return activeBar().visibleCandidateCells(); }
  void selectCandidate(int index) { activeBar().selectCandidate(index); }
  void commitSelected() { activeBar().commitSelected(); }

 private:
  std::unique_ptr<CandidateBar> makeBar(BarOrientation orientation);

  CandidateContext& context_;
  BarFactory factory_;
  std::unique_ptr<CandidateBar> currentBar_;
  std::unique_ptr<CandidateBar> tmpVBar_;
  bool alphaIndex_ = false;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_HOLDER_H_
