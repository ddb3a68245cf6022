// InProcessCommandBus: a CommandBus inside one process, for tests and for
// wiring both ends together without a session bus. It records every post.
//
// Delivery is synchronous on the posting thread; a handler that posts has its
// message delivered after the current one, so order holds.
//
// Thread-safety: post and subscribe may be called from any thread; handlers
// of one delivery run one at a time.
#ifndef ZANVO_PLATFORM_IN_PROCESS_COMMAND_BUS_H_
#define ZANVO_PLATFORM_IN_PROCESS_COMMAND_BUS_H_

#include <deque>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "platform/command_bus.h"

namespace zanvo {

class InProcessCommandBus : public CommandBus {
 public:
  void post(const BusMessage& message) override;
  void subscribe(const std::string& name, Handler handler) override;

  // Every message posted so far, in order.
  std::vector<BusMessage> posted() const;
  // The objects of the messages posted on `name`, in order.
  std::vector<std::string> postedObjects(const std::string& name) const;
  void clearPosted();

 private:
  // Held while handlers run: a handler may post again (queued, delivered
  // by the outer loop in turn) or subscribe.
  mutable RecursiveMutex mu_;
  std::vector<std::pair<std::string, Handler>> handlers_ GUARDED_BY(mu_);
  std::vector<BusMessage> posted_ GUARDED_BY(mu_);
  std::deque<BusMessage> pending_ GUARDED_BY(mu_);
  bool delivering_ GUARDED_BY(mu_) = false;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IN_PROCESS_COMMAND_BUS_H_
