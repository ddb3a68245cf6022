// HeadlessCandidateWindow: a candidate window without a screen, for tests
// and benchmarks of the key road. It keeps what the real window keeps (the
// candidates, pages of up to `pageSize`, the highlight) and reports the
// highlight to its source as the real one does; it draws nothing. It plays
// the holder too: the temporary lettered window is a flag here.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_TESTING_HEADLESS_CANDIDATE_WINDOW_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_TESTING_HEADLESS_CANDIDATE_WINDOW_H_

#include <string>
#include <vector>

#include "ZanvoMac3/controller/candidate_window.h"

namespace zanvo::testing {

class HeadlessCandidateWindow final : public CandidateWindow {
 public:
  explicit HeadlessCandidateWindow(int pageSize = 10) : pageSize_(pageSize) {}

  void setSource(CandidateSource* source) override { source_ = source; }
  CandidateSource* source() const override { return source_; }
  bool alphaIndex() const override { return alphaIndex_; }
  void setAlphaIndex(bool alphaIndex) override { alphaIndex_ = alphaIndex; }
  void setTemporaryVerticalBar() override;

  void showCandidates(const ImClient* client, const std::string& buffer, bool alphaIndex) override;
  bool isVisible() override { return visibleCount() > 0; }
  void reloadCells() override;
  void hide() override;
  bool nextPage() override;
  bool previousPage() override;
  int selectedIndex() override { return selectedIndex_; }
  int currentPage() override { return page_; }
  int currentPageStart() override { return page_ * pageSize_; }
  int visibleCount() override;
  void selectCandidate(int position) override;

  // ---- For tests ----

  // The texts of the current page.
  std::vector<std::string> visibleTexts() const;
  // Whether the temporary lettered window is in use.
  bool temporaryBar() const { return temporary_; }
  // The buffer line of the last showCandidates.
  const std::string& bufferLine() const { return bufferLine_; }
  int shows() const { return shows_; }

 private:
  void layOut();

  const int pageSize_;
  CandidateSource* source_ = nullptr;
  bool alphaIndex_ = false;
  bool temporary_ = false;
  CodeTableList candidates_;
  int page_ = 0;
  int selectedIndex_ = 0;
  std::string bufferLine_;
  int shows_ = 0;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_TESTING_HEADLESS_CANDIDATE_WINDOW_H_
