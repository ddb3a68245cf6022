// InputSourceMonitor: which input sources the user has selected, as the host
// reports them: the desktop's counterpart of the Mac's text input sources
// and their "selected keyboard input source changed" notification.
//
// The host feeds it: the IBus bridge when the daemon enables or disables our
// engine (setSourceSelected with the program's identifier), a host that
// serves only us (in process, tests) once at start. Until the host reports,
// the selection is unknown (none), which counts as "not ours".
//
// Each change of the selection posts kSelectedSourceChanged on the center it
// was made with; setting the same selection again posts nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_INPUT_SOURCE_MONITOR_H_
#define ZANVO_PLATFORM_IMHOST_INPUT_SOURCE_MONITOR_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/imhost/notification_center.h"

namespace zanvo {

class InputSourceMonitor {
 public:
  static constexpr const char* kSelectedSourceChanged = "SelectedKeyboardInputSourceChanged";

  // `center` must outlive the monitor.
  explicit InputSourceMonitor(NotificationCenter& center = NotificationCenter::defaultCenter());
  InputSourceMonitor(const InputSourceMonitor&) = delete;
  InputSourceMonitor& operator=(const InputSourceMonitor&) = delete;

  // The identifiers of the selected sources, in the host's order; none while
  // the host has not said.
  const std::optional<std::vector<std::string>>& selectedSources() const { return selected_; }
  bool isSelected(const std::string& id) const;

  // ---- From the host ----

  // The whole selection (none: unknown again).
  void setSelectedSources(std::optional<std::vector<std::string>> ids);
  // One source joins or leaves the selection (an unknown selection starts
  // empty).
  void setSourceSelected(const std::string& id, bool selected);

 private:
  NotificationCenter& center_;
  std::optional<std::vector<std::string>> selected_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_INPUT_SOURCE_MONITOR_H_
