// What the candidate windows ask of the rest of the input method.
//
// CandidateDelegate is the active input controller (ZanvoController): it
// supplies the candidates, learns which one is highlighted and commits it.
// CandidateEngine is the engine wrapper's part the windows use: the buffer
// and the output conversion for the cells' texts, and the context menu's
// user-dictionary actions. CandidateWindowListener hears the window show,
// turn a page and hide (the touch bar mirrors it).
//
// Thread-safety: every call comes on the main thread.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_DELEGATE_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_DELEGATE_H_

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "engine/constant/code_table.h"

namespace zanvo::candidates {

class CandidateBar;

class CandidateDelegate {
 public:
  virtual ~CandidateDelegate() = default;

  // The candidates of the current buffer, all pages; none when there is no
  // answer. A list that is empty or holds a null record hides the window.
  virtual std::optional<CodeTableList> candidates() = 0;
  // The highlighted candidate's text: the text the next commit inserts.
  virtual void candidateSelectionChanged(const QString& text) = 0;
  // Commits the highlighted candidate into the delegate's own client.
  virtual void commitCandidate() = 0;
  // The client's text orientation at the last buffer change: 0 is vertical
  // text, any other value horizontal.
  virtual int32_t clientTextOrientation() const { return 1; }
};

class CandidateEngine {
 public:
  virtual ~CandidateEngine() = default;

  // The composition buffer the candidates were found for.
  virtual std::string inputBuffer() const = 0;
  // The text as it will be committed (the output-script conversion).
  virtual std::string convertOutputScript(const std::string& text) const = 0;
  // Whether candidate `index` of the current list came from the user
  // dictionary (it can be deleted).
  virtual bool isUserDictionaryCandidate(int index) const = 0;
  virtual void deleteCandidate(int index) = 0;
  virtual void pinCandidate(int index) = 0;
  // Queries the current buffer again.
  virtual void queryCandidates() = 0;
};

class CandidateWindowListener {
 public:
  virtual ~CandidateWindowListener() = default;
  virtual void showTouchBar(CandidateBar& bar) = 0;
  virtual void showWindowCandidates(CandidateBar& bar) = 0;
  virtual void showSmartHints() = 0;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_DELEGATE_H_
