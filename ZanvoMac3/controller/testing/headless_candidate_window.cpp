/*
 * Stands in for the drawn window with a candidate list, a page number and a highlight counted
 * within the page. Showing or reloading fetches the list from the source and returns to the first
 * page; paging and selecting then move within that list and report the highlighted candidate back.
 */
#include "ZanvoMac3/controller/testing/headless_candidate_window.h"

#include <algorithm>

namespace zanvo::testing {

void HeadlessCandidateWindow::setTemporaryVerticalBar() {
  // Follows the flag set by setAlphaIndex, which therefore has to be called first.
  if (alphaIndex_) {
    temporary_ = true;
  } else if (temporary_) {
    hide();
    temporary_ = false;
  }
}

void HeadlessCandidateWindow::showCandidates(const ImClient*, const std::string& buffer, bool) {
  ++shows_;
  bufferLine_ = buffer;
  reloadCells();
}

void HeadlessCandidateWindow::reloadCells() {
  candidates_ = source_ ? source_->windowCandidates() : CodeTableList();
  page_ = 0;
  selectedIndex_ = 0;
  if (visibleCount() > 0) selectCandidate(0);
}

void HeadlessCandidateWindow::hide() {
  candidates_.clear();
  page_ = 0;
  selectedIndex_ = 0;
}

int HeadlessCandidateWindow::visibleCount() {
  const int start = page_ * pageSize_;
  // With 23 candidates and pages of 10, page 2 starts at 20 and holds 3. The lower bound gives 0
  // for an empty list.
  return std::clamp(static_cast<int>(candidates_.size()) - start, 0, pageSize_);
}

bool HeadlessCandidateWindow::nextPage() {
  // Refuses to open an empty page: 20 candidates in pages of 10 end with page 1, since 2 * 10 >=
  // 20.
  if ((page_ + 1) * pageSize_ >= static_cast<int>(candidates_.size())) return false;
  ++page_;
  selectCandidate(selectedIndex_);
  return true;
}

bool HeadlessCandidateWindow::previousPage() {
  if (page_ <= 0) return false;
  --page_;
  selectCandidate(selectedIndex_);
  return true;
}

void HeadlessCandidateWindow::selectCandidate(int position) {
  if (position < 0 || position >= visibleCount()) {
    selectedIndex_ = 0;
    return;
  }
  selectedIndex_ = position;
  if (source_) source_->candidateSelectionChanged(candidates_[currentPageStart() + position]->table);
}

std::vector<std::string> HeadlessCandidateWindow::visibleTexts() const {
  std::vector<std::string> texts;
  const int start = page_ * pageSize_;
  for (int i = start; i < static_cast<int>(candidates_.size()) && i < start + pageSize_; ++i) {
    texts.push_back(candidates_[i]->table);
  }
  return texts;
}

}  // namespace zanvo::testing
