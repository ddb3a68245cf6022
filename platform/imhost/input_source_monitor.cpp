/*
 * Holds the selected source identifiers and posts a notification when they change. Single-source
 * edits work on a copy and go through setSelectedSources(), the one place that compares, stores
 * and posts.
 */
#include "platform/imhost/input_source_monitor.h"

#include <algorithm>
#include <utility>

namespace zanvo {

InputSourceMonitor::InputSourceMonitor(NotificationCenter& center) : center_(center) {}

bool InputSourceMonitor::isSelected(const std::string& id) const {
  return selected_ && std::find(selected_->begin(), selected_->end(), id) != selected_->end();
}

void InputSourceMonitor::setSelectedSources(std::optional<std::vector<std::string>> ids) {
  // The comparison includes order, so the same identifiers rearranged count as a change.
  if (ids == selected_) return;
  selected_ = std::move(ids);
  // Posted after the store, so an observer that asks isSelected() gets the new answer.
  center_.post(kSelectedSourceChanged);
}

void InputSourceMonitor::setSourceSelected(const std::string& id, bool selected) {
  // Unknown and empty differ: deselecting a source while the selection is unknown stores an empty
  // list and posts.
  std::vector<std::string> ids = selected_.value_or(std::vector<std::string>{});
  auto it = std::find(ids.begin(), ids.end(), id);
  if (selected && it == ids.end()) ids.push_back(id);
  if (!selected && it != ids.end()) ids.erase(it);
  setSelectedSources(std::move(ids));
}

}  // namespace zanvo
