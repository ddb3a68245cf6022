#include "ZanvoMac3/controller/boot_line_run.h"

#include <utility>

#include "ZanvoMac3/controller/zanvo_controller.h"

namespace zanvo {

std::shared_ptr<BootLineRun> BootLineRun::start(std::shared_ptr<ShortcutExecutor> executor,
                                                ShortcutParser::ParseResult result, std::function<void()> ended,
                                                std::function<bool()> keysPending) {
  auto run = std::make_shared<BootLineRun>(std::move(executor), std::move(result), std::move(ended),
                                           std::move(keysPending));
  run->turn_ = mainQueue().post([run] { run->runNext(); });
  return run;
}

BootLineRun::BootLineRun(std::shared_ptr<ShortcutExecutor> executor, ShortcutParser::ParseResult result,
                         std::function<void()> ended, std::function<bool()> keysPending)
    : executor_(std::move(executor)),
      result_(std::move(result)),
      ended_(std::move(ended)),
      keysPending_(std::move(keysPending)) {}

bool BootLineRun::runNext() {
  if (started()) return true;
  const ShortcutCommand& command = result_.commands[next_++];
  underWay_ = true;
  commandSentKeys_ = false;
  auto ended = std::make_shared<bool>(false);
  executor_->execute(command, [self = shared_from_this(), ended] {
    *ended = true;
    self->underWay_ = false;
    // While catching up the caller goes on with the next command itself.
    if (self->catchingUp_) return;
    if (!self->started()) {
      self->scheduleNext();
    } else {
      self->settleSentKeys();
    }
  });
  // Still under way when execute() returns: it sends keys at their pace.
  if (!*ended) sentKeys_ = commandSentKeys_ = true;
  return *ended;
}

bool BootLineRun::keysMayWait(bool sent) const { return sent && keysPending_ && keysPending_(); }

void BootLineRun::awaitSentKeys() {
  // The keys sent may wait in the client's own queue behind its events,
  // however long it is busy: what comes after them waits for the client's
  // word that it acted on them, not for a time (but at most the limit).
  awaitingKeys_ = true;
  turn_ = mainQueue().postAfter(kSentKeysLimit, [self = shared_from_this()] { self->keysArrived(); });
}

void BootLineRun::settleSentKeys() {
  if (keysMayWait(sentKeys_)) {
    awaitSentKeys();
  } else {
    settle();
  }
}

void BootLineRun::keysArrived() {
  if (!awaitingKeys_) return;
  if (started()) {
    settle();
    return;
  }
  awaitingKeys_ = false;
  turn_.cancel();
  turn_ = mainQueue().post([self = shared_from_this()] { self->runNext(); });
}

void BootLineRun::settle() {
  if (settled_) return;
  awaitingKeys_ = false;
  turn_.cancel();
  settled_ = true;
  if (ended_) ended_();
}

void BootLineRun::scheduleNext() {
  if (started()) return;
  if (keysMayWait(commandSentKeys_)) {
    // The next command's text must not overtake the keys either.
    awaitSentKeys();
    return;
  }
  turn_ = mainQueue().postAfter(ZanvoController::kCommandInterval, [self = shared_from_this()] { self->runNext(); });
}

void BootLineRun::catchUp() {
  if (underWay_ || started() || awaitingKeys_) return;
  turn_.cancel();
  catchingUp_ = true;
  while (!started() && runNext()) {
  }
  catchingUp_ = false;
}

}  // namespace zanvo
