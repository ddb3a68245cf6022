// PanelCandidateBar: the candidate window where no window of ours can sit at
// the caret (Wayland): the page goes to the IBus panel (GNOME Shell draws
// it) as a lookup table of the client that has the engine, with the labels,
// the highlighted row and the orientation of the window it stands for.
//
// Pages are fixed: candidateNumber candidates (1 to 10), ten when it is 0.
// The highlight, the commit and the page keys act as in the windows; the
// buffer line (bufferDisplayPosition 1) is the panel's auxiliary text. The
// panel's page and click calls come back through panelListener(), which
// acts on the holder's active bar.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_IBUS_PANEL_CANDIDATE_BAR_H_
#define ZANVO_ZANVOMAC3_IBUS_PANEL_CANDIDATE_BAR_H_

#include <functional>
#include <vector>

#include "ZanvoMac3/candidates/candidate_bar.h"
#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/candidate_layout.h"
#include "engine/constant/code_table.h"
#include "platform/ibus/lookup_table.h"

namespace zanvo::ibus {
class IBusClient;
}

namespace zanvo::candidates {

class PanelCandidateBar final : public CandidateBar {
 public:
  // The client whose engine the table goes to now (null: none).
  using Target = std::function<ibus::IBusClient*()>;

  PanelCandidateBar(CandidateContext& context, BarOrientation orientation, Target target);
  ~PanelCandidateBar() override;

  // The panel bars of a holder.
  static CandidateBarHolder::BarFactory factory(CandidateContext& context, Target target);
  // What the panel sends back, for `holder`'s active bar.
  static std::unique_ptr<ibus::PanelListener> panelListener(CandidateBarHolder& holder);

  int pageSize() const;
  // The table as last sent.
  const ibus::LookupTable& table() const { return table_; }

  // CandidateBar.
  void setFontSize(FontSize size) override { fontSize_ = size; }
  FontSize fontSize() const override { return fontSize_; }
  void setAlphaIndex(bool alphaIndex) override { alphaIndex_ = alphaIndex; }
  bool alphaIndex() const override { return alphaIndex_; }
  void showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) override;
  bool isVisible() const override { return shown_; }
  void reloadCells() override;
  void hide() override;
  bool nextPage() override;
  bool previousPage() override;
  int selectedIndex() const override { return selectedIndex_; }
  int currentPage() const override { return currentPage_; }
  int currentPageStart() const override { return currentPage_ * pageSize(); }
  std::vector<VisibleCandidate> visibleCandidateCells() const override;
  void selectCandidate(int index) override;
  void commitSelected() override;

 private:
  bool fetchCandidates();
  int pageLength() const;
  void send();
  // Tells the delegate which candidate is highlighted.
  void reportSelection();

  CandidateContext& context_;
  const BarOrientation orientation_;
  Target target_;
  FontSize fontSize_ = FontSize::s16;
  bool alphaIndex_ = false;
  CodeTableList candidates_;
  QString buffer_;
  int currentPage_ = 0;
  int selectedIndex_ = 0;
  bool highlighted_ = true;
  bool shown_ = false;
  ibus::LookupTable table_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_IBUS_PANEL_CANDIDATE_BAR_H_
