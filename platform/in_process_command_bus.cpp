/*
 * Records each message and hands it to the handlers subscribed to its name, on the posting thread.
 * The outermost post drains pending_ while holding the recursive mutex, so posts from other
 * threads wait and a post from a handler only joins the queue.
 */
#include "platform/in_process_command_bus.h"

namespace zanvo {

void InProcessCommandBus::post(const BusMessage& message) {
  RecursiveMutexLock lock(mu_);
  posted_.push_back(message);
  pending_.push_back(message);
  if (delivering_) return;  // the outer delivery loop takes it in turn
  delivering_ = true;
  // Clears the flag even when a handler throws; left set, it would make later posts queue without
  // delivery.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{delivering_};
  while (!pending_.empty()) {
    BusMessage next = std::move(pending_.front());
    pending_.pop_front();
    // A copy, because a handler may subscribe and so reallocate handlers_; the newcomer is first
    // called for the next message.
    auto handlers = handlers_;
    for (const auto& [name, handler] : handlers) {
      if (name == next.name) handler(next);
    }
  }
}

void InProcessCommandBus::subscribe(const std::string& name, Handler handler) {
  RecursiveMutexLock lock(mu_);
  handlers_.emplace_back(name, std::move(handler));
}

std::vector<BusMessage> InProcessCommandBus::posted() const {
  RecursiveMutexLock lock(mu_);
  return posted_;
}

std::vector<std::string> InProcessCommandBus::postedObjects(const std::string& name) const {
  RecursiveMutexLock lock(mu_);
  std::vector<std::string> objects;
  for (const auto& m : posted_) {
    if (m.name == name) objects.push_back(m.object);
  }
  return objects;
}

void InProcessCommandBus::clearPosted() {
  RecursiveMutexLock lock(mu_);
  posted_.clear();
}

}  // namespace zanvo
