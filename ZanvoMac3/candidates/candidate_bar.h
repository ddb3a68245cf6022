// CandidateBar: one candidate window as its holder and the key road see it.
// The Qt windows (CandidatesVController, CandidatesHController) are bars; a
// front end that cannot place a window at the caret (IBus under Wayland)
// supplies its own, through the holder's factory.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_H_

#include <vector>

#include <QString>

#include "ZanvoMac3/candidates/font_size.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::candidates {

// What a bar shows in one position of the current page.
struct VisibleCandidate {
  int number = 0;
  QString label;
  QString candidateContent;  // the candidate's text (what a commit inserts)
  QString text;              // the text shown
};

class CandidateBar {
 public:
  virtual ~CandidateBar() = default;

  // Applies the size table and the buffer line (fontSizeDidChange).
  virtual void setFontSize(FontSize size) = 0;
  virtual FontSize fontSize() const = 0;
  virtual void setAlphaIndex(bool alphaIndex) = 0;
  virtual bool alphaIndex() const = 0;

  // Fetches the candidates from the active controller, lays out page 0 and
  // shows the window beside `client`'s caret (none: the mouse pointer).
  virtual void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) = 0;
  virtual bool isVisible() const = 0;
  // The caret of `client` moved while the window shows: the window goes
  // beside it, its page and highlight unchanged. A bar that is not placed
  // at the caret ignores it.
  virtual void followCaret(const ImClient* client) { (void)client; }
  virtual void reloadCells() = 0;
  virtual void hide() = 0;
  // False, and nothing changed, when there is no such page.
  virtual bool nextPage() = 0;
  virtual bool previousPage() = 0;
  virtual int selectedIndex() const = 0;
  virtual int currentPage() const = 0;
  // The index in the whole list of the current page's first candidate.
  virtual int currentPageStart() const = 0;
  virtual std::vector<VisibleCandidate> visibleCandidateCells() const = 0;
  // Highlights a position of the page and reports its text; a position off
  // the page hides the highlight and reports nothing.
  virtual void selectCandidate(int index) = 0;
  // Commits the highlighted candidate through the active controller, then
  // hides.
  virtual void commitSelected() = 0;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_BAR_H_
