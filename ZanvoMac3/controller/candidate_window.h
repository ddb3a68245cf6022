// CandidateWindow: the candidate window as the key road sees it, through its
// holder: the window the settings chose, or the temporary vertical one while
// alphaIndex is set (calculator results labelled a to j). Every operation
// goes to the window in use.
//
// The window reads its candidates from the active controller
// (CandidateSource) when it shows them, highlights position 0 and reports
// every highlight back through candidateSelectionChanged: the text a commit
// inserts. isVisible() is true while the window shows a page of cells.
//
// Positions are counted within the current page; currentPageStart() is the
// index in the whole list of the page's first candidate.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_CANDIDATE_WINDOW_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_CANDIDATE_WINDOW_H_

#include <cstdint>
#include <string>

#include "engine/constant/code_table.h"
#include "platform/imhost/im_client.h"

namespace zanvo {

// The controller whose candidates the window shows.
class CandidateSource {
 public:
  virtual ~CandidateSource() = default;
  // The candidates of the current buffer, all pages.
  virtual const CodeTableList& windowCandidates() const = 0;
  // The highlighted candidate's text.
  virtual void candidateSelectionChanged(const std::string& text) = 0;
  // Commits the highlighted candidate into the controller's client.
  virtual void commitHighlighted() = 0;
  // The client's text orientation at the last buffer change (1 horizontal).
  virtual int32_t windowTextOrientation() const = 0;
};

class CandidateWindow {
 public:
  virtual ~CandidateWindow() = default;

  // The controller the window asks (activeController); null: none.
  virtual void setSource(CandidateSource* source) = 0;
  virtual CandidateSource* source() const = 0;

  virtual bool alphaIndex() const = 0;
  virtual void setAlphaIndex(bool alphaIndex) = 0;
  // Makes the temporary vertical window when alphaIndex is set, else hides
  // and drops it.
  virtual void setTemporaryVerticalBar() = 0;

  // Fetches the candidates and shows page 0 beside the client's caret
  // (hidden when there are none); `buffer` is the line shown in the window
  // with bufferDisplayPosition 1.
  virtual void showCandidates(const ImClient* client, const std::string& buffer, bool alphaIndex) = 0;
  virtual bool isVisible() = 0;
  virtual void reloadCells() = 0;
  virtual void hide() = 0;
  // False, and nothing changed, when there is no such page.
  virtual bool nextPage() = 0;
  virtual bool previousPage() = 0;
  virtual int selectedIndex() = 0;
  virtual int currentPage() = 0;
  virtual int currentPageStart() = 0;
  // The number of candidates on the current page.
  virtual int visibleCount() = 0;
  // Highlights a position and reports its text; a position off the page
  // removes the highlight and reports nothing.
  virtual void selectCandidate(int position) = 0;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_CANDIDATE_WINDOW_H_
