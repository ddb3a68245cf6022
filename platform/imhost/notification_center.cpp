#include "platform/imhost/notification_center.h"

#include <algorithm>
#include <utility>

namespace zanvo {

struct ObserverToken::Entry {
  std::string name;
  NotificationCenter::Handler handler;
  bool active = true;
  std::vector<std::shared_ptr<Entry>>* owner;
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void ObserverToken::reset() {
  if (!entry_) return;
  entry_->active = false;
  std::erase(*entry_->owner, entry_);
  entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
  auto entry = std::make_shared<ObserverToken::Entry>(
      ObserverToken::Entry{std::move(name), std::move(handler), true, &entries_});
  entries_.push_back(entry);
  return ObserverToken(std::move(entry));
}

void NotificationCenter::post(const std::string& name, Notification::Object object) {
  const Notification notification{name, std::move(object)};
  // A copy: observers may come and go during the delivery.
  std::vector<std::shared_ptr<ObserverToken::Entry>> matching;
  for (const auto& entry : entries_) {
    if (entry->name == name) matching.push_back(entry);
  }
  for (const auto& entry : matching) {
    if (!entry->active) continue;
    // `matching` keeps the entry, and so the handler, alive while it runs,
    // even when the handler ends its own observation.
    entry->handler(notification);
  }
}

}  // namespace zanvo
