/*
 * Shows the candidates in the IBus panel instead of a window. The bar keeps the whole list, the
 * page and the selection itself and sends the current page as a new lookup table after each
 * change. New candidates come from the active delegate through reloadCells(), while paging and
 * cursor moves end in selectCandidate(), which sends the table and tells the delegate. Clicks and
 * keys of the panel come back through the listener, which acts on the bar holder. The client is
 * asked for at each send and may be absent; the state then changes all the same.
 */
#include "ZanvoMac3/ibus/panel_candidate_bar.h"

#include <algorithm>

#include "ZanvoMac3/candidates/candidate_cell.h"
#include "ZanvoMac3/candidates/cell_content.h"
#include "platform/ibus/ibus_client.h"

namespace zanvo::candidates {
namespace {

// Keeps a reference, so the holder must outlive it.
class HolderPanelListener final : public ibus::PanelListener {
 public:
  explicit HolderPanelListener(CandidateBarHolder& holder) : holder_(holder) {}

  void panelPageUp() override { holder_.previousPage(); }
  void panelPageDown() override { holder_.nextPage(); }
  // Stops at the first candidate and does not turn the page.
  void panelCursorUp() override { holder_.selectCandidate(std::max(0, holder_.selectedIndex() - 1)); }
  void panelCursorDown() override {
    // With five cells `last` is 4, so the cursor stays there. With none it is -1, which is off the
    // page.
    const int last = static_cast<int>(holder_.visibleCandidateCells().size()) - 1;
    holder_.selectCandidate(std::min(last, holder_.selectedIndex() + 1));
  }
  void panelCandidateClicked(int index) override {
    if (!holder_.isVisible()) return;
    holder_.selectCandidate(index);
    // An index off the page resets the selection to 0. A click on 7 with five candidates thus
    // fails this comparison, and nothing is committed.
    if (holder_.selectedIndex() == index) holder_.commitSelected();
  }

 private:
  CandidateBarHolder& holder_;
};

}  // namespace

PanelCandidateBar::PanelCandidateBar(CandidateContext& context, BarOrientation orientation, Target target)
    : context_(context), orientation_(orientation), target_(std::move(target)) {}

PanelCandidateBar::~PanelCandidateBar() {
  // A bar that shows nothing must not take down a table that another one has put up on the same
  // client.
  if (shown_) hide();
}

CandidateBarHolder::BarFactory PanelCandidateBar::factory(CandidateContext& context, Target target) {
  return [&context, target](BarOrientation orientation) -> std::unique_ptr<CandidateBar> {
    return std::make_unique<PanelCandidateBar>(context, orientation, target);
  };
}

std::unique_ptr<ibus::PanelListener> PanelCandidateBar::panelListener(CandidateBarHolder& holder) {
  return std::make_unique<HolderPanelListener>(holder);
}

int PanelCandidateBar::pageSize() const {
  // Zero or a negative setting means the full kCellCount, which is also the upper limit.
  const int number = context_.config->candidateNumber();
  return number > 0 ? std::min(number, kCellCount) : kCellCount;
}

int PanelCandidateBar::pageLength() const {
  const int total = static_cast<int>(candidates_.size());
  // With 12 candidates in pages of 5, the page that starts at 10 has 2. A start past the end gives
  // 0, not a negative length.
  return std::clamp(total - currentPageStart(), 0, pageSize());
}

bool PanelCandidateBar::fetchCandidates() {
  std::optional<CodeTableList> answer;
  if (context_.activeDelegate) answer = context_.activeDelegate->candidates();
  bool usable = answer && !answer->empty();
  if (usable) {
    // One null record rejects the whole answer, so the code that reads candidates_ can dereference
    // without checking.
    for (const CodeTablePtr& record : *answer) usable = usable && record != nullptr;
  }
  candidates_ = usable ? std::move(*answer) : CodeTableList{};
  return usable;
}

void PanelCandidateBar::showCandidates(const ImClient* /*client*/, const QString& buffer, bool alphaIndex) {
  // Both values are stored before reloadCells(), because sending the table reads them.
  alphaIndex_ = alphaIndex;
  buffer_ = buffer;
  // One table per change: reloadCells() has sent the first page with its
  // first candidate highlighted; only the selection remains to report.
  reloadCells();
  if (!shown_) return;
  reportSelection();
  if (context_.listener) context_.listener->showTouchBar(*this);
}

void PanelCandidateBar::reloadCells() {
  currentPage_ = 0;
  selectedIndex_ = 0;
  highlighted_ = true;
  if (!fetchCandidates()) {
    hide();
    return;
  }
  // Set before send(), which highlights nothing while the bar counts as hidden.
  shown_ = true;
  send();
}

std::vector<VisibleCandidate> PanelCandidateBar::visibleCandidateCells() const {
  std::vector<VisibleCandidate> cells;
  const CellTextSettings settings = cellTextSettings(context_);
  const int start = currentPageStart();
  for (int i = 0; i < pageLength(); ++i) {
    const CellText text = displayText(CandidateCell::cellCandidate(*candidates_[start + i]), settings);
    // The index counts within the page, while candidates_ is read from the page's start.
    cells.push_back({i, cellLabel(i, alphaIndex_), text.candidateContent, text.text});
  }
  return cells;
}

void PanelCandidateBar::send() {
  ibus::IBusClient* client = target_ ? target_() : nullptr;
  table_ = {};
  for (const VisibleCandidate& cell : visibleCandidateCells()) {
    table_.labels.push_back(cell.label.toStdString());
    table_.candidates.push_back(cell.text.toStdString());
  }
  // -1 stands for no highlight.
  table_.cursor = shown_ && highlighted_ ? selectedIndex_ : -1;
  table_.vertical = orientation_ == BarOrientation::kVertical;
  // table_ is filled even without a client, so it matches the bar's state either way.
  if (!client) return;
  client->showLookupTable(table_);
  if (context_.config->bufferDisplayPosition() == 1 && !buffer_.isEmpty()) {
    client->showAuxiliaryText(buffer_.toStdString());
  } else {
    client->hideAuxiliaryText();
  }
}

void PanelCandidateBar::hide() {
  // Remembered so that the listener hears of the end only when something was showing; the client
  // is cleared in both cases.
  const bool was = shown_;
  shown_ = false;
  currentPage_ = 0;
  selectedIndex_ = 0;
  candidates_.clear();
  table_ = {};
  if (ibus::IBusClient* client = target_ ? target_() : nullptr) {
    client->hideLookupTable();
    client->hideAuxiliaryText();
  }
  if (was && context_.listener) context_.listener->showSmartHints();
}

bool PanelCandidateBar::nextPage() {
  // With 12 candidates in pages of 5, the third page starts at 10, and 10 + 5 is past the end, so
  // there is no next one.
  if (!shown_ || currentPageStart() + pageSize() >= static_cast<int>(candidates_.size())) return false;
  ++currentPage_;
  // The highlight keeps its place where the page is long enough.
  selectCandidate(selectedIndex_ < pageLength() ? selectedIndex_ : 0);
  if (context_.listener) context_.listener->showWindowCandidates(*this);
  return true;
}

bool PanelCandidateBar::previousPage() {
  if (!shown_ || currentPage_ == 0) return false;
  --currentPage_;
  selectCandidate(selectedIndex_ < pageLength() ? selectedIndex_ : 0);
  if (context_.listener) context_.listener->showWindowCandidates(*this);
  return true;
}

void PanelCandidateBar::selectCandidate(int index) {
  if (!shown_ || index < 0 || index >= pageLength()) {
    // Off the page: no highlight, nothing reported.
    selectedIndex_ = 0;
    // The table is sent again without a cursor, and the delegate keeps the last selection it was
    // told.
    highlighted_ = false;
    if (shown_) send();
    return;
  }
  selectedIndex_ = index;
  highlighted_ = true;
  send();
  reportSelection();
}

void PanelCandidateBar::reportSelection() {
  if (!context_.activeDelegate || selectedIndex_ >= pageLength()) return;
  // Reports the candidate's content, not the text drawn in the cell.
  context_.activeDelegate->candidateSelectionChanged(visibleCandidateCells()[selectedIndex_].candidateContent);
}

void PanelCandidateBar::commitSelected() {
  if (shown_ && selectedIndex_ < pageLength() && context_.activeDelegate) {
    // The delegate gets no index: it commits what the last selection report named. hide() follows
    // because it clears the list, and it runs even when nothing was committed.
    context_.activeDelegate->commitCandidate();
  }
  hide();
}

}  // namespace zanvo::candidates
