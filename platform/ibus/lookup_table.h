// LookupTable: the candidates as the IBus panel shows them where no window
// of ours can sit at the caret (Wayland): one page of labels and texts, the
// highlighted row and the orientation. PanelListener hears what the panel
// sends back for the focused client's table.
//
// Thread-safety: plain values; the listener is called on the main thread.
#ifndef ZANVO_PLATFORM_IBUS_LOOKUP_TABLE_H_
#define ZANVO_PLATFORM_IBUS_LOOKUP_TABLE_H_

#include <string>
#include <vector>

namespace zanvo::ibus {

struct LookupTable {
  std::vector<std::string> labels;      // "1", "2" ... or "a", "b" ...
  std::vector<std::string> candidates;  // the texts shown, as many as labels
  int cursor = -1;                      // the highlighted row; -1: none
  bool vertical = true;

  bool operator==(const LookupTable&) const = default;
};

class PanelListener {
 public:
  virtual ~PanelListener() = default;
  virtual void panelPageUp() = 0;
  virtual void panelPageDown() = 0;
  virtual void panelCursorUp() = 0;
  virtual void panelCursorDown() = 0;
  // A click on row `index` of the shown page.
  virtual void panelCandidateClicked(int index) = 0;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_LOOKUP_TABLE_H_
