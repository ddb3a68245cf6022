// BootLineRun: the commands of one parsed boot line, run on the main queue
// one after the other, each ZanvoController::kCommandInterval after the last
// step of the one before (or once the client has acted on the keys the one
// before sent, below), so that the client handles them before the next one
// acts; nothing waits on the main thread meanwhile. The
// first runs on the queue's next turn, after the boot key's event returned.
//
// Keys do not overtake the line: a key event can reach the controller before
// the queue's turn (both wait in the same loop, and the loop may serve the
// key first). catchUp(), called before such a key is handled, runs at once
// every command still waiting for its turn, until the line ends or a command
// is under way (one sending keys, which keeps its pace). Without it the
// line's ClearBuffer took the letters typed after the boot key with it, and
// a switch such as #繁简切换 came after the letters it was typed before.
// While a command is under way, and after the line's last command until the
// keys it sent have reached the field, the controller holds the keys typed
// after the line and hands them on when the line has ended (`ended`): a
// caret move the line sends must reach the field before their composition
// does. Where the client may still queue keys sent (`keysPending`, GTK), the
// next command, or the line's end, waits until the client reports having
// acted on them (keysArrived()), or kSentKeysLimit after the last one for a
// client that never reports; catchUp() runs nothing meanwhile.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_BOOT_LINE_RUN_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_BOOT_LINE_RUN_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "ZanvoMac3/controller/controller_context.h"
#include "engine/shortcut/shortcut_parser.h"
#include "platform/imhost/main_queue.h"

namespace zanvo {

class BootLineRun : public std::enable_shared_from_this<BootLineRun> {
 public:
  // How long keys typed after a line wait for a client that queues the
  // keys the line sent to report having acted on them.
  static constexpr std::chrono::milliseconds kSentKeysLimit{300};

  // Posts the first command. The run keeps itself alive while commands wait.
  // `ended` (may be empty) runs once the line has ended(), unless its last
  // command ended inside catchUp(). `keysPending` (may be empty: never)
  // answers whether keys sent may still wait in the client's queue.
  static std::shared_ptr<BootLineRun> start(std::shared_ptr<ShortcutExecutor> executor,
                                            ShortcutParser::ParseResult result, std::function<void()> ended = {},
                                            std::function<bool()> keysPending = {});

  BootLineRun(std::shared_ptr<ShortcutExecutor> executor, ShortcutParser::ParseResult result,
              std::function<void()> ended, std::function<bool()> keysPending);
  BootLineRun(const BootLineRun&) = delete;
  BootLineRun& operator=(const BootLineRun&) = delete;

  // Runs now the commands waiting for their turn, up to the end or to one
  // that is still under way when its execute() returns.
  void catchUp();
  // Every command has been started.
  bool started() const { return next_ >= result_.commands.size(); }
  // The client has acted on the keys sent to it.
  void keysArrived();
  // Every command has ended, and the keys a command sent have reached the
  // field (or kSentKeysLimit has passed).
  bool ended() const { return started() && !underWay_ && (settled_ || !sentKeys_); }

 private:
  // Runs the next command; answers whether it ended before returning.
  bool runNext();
  // Whether keys sent (`sent`) may still wait in the client's queue.
  bool keysMayWait(bool sent) const;
  // Waits for keysArrived(), or kSentKeysLimit, before going on.
  void awaitSentKeys();
  // After the last command: waits for the keys sent, if any may be pending.
  void settleSentKeys();
  void settle();
  void scheduleNext();

  const std::shared_ptr<ShortcutExecutor> executor_;
  const ShortcutParser::ParseResult result_;
  const std::function<void()> ended_;
  const std::function<bool()> keysPending_;
  size_t next_ = 0;
  // The next command's turn on the queue.
  JobHandle turn_;
  // A command has been started and has not said it is done.
  bool underWay_ = false;
  bool catchingUp_ = false;
  // A command went on after its execute() returned (it sends keys).
  bool sentKeys_ = false;
  // The last command started did.
  bool commandSentKeys_ = false;
  // Waiting for the client to act on the keys sent.
  bool awaitingKeys_ = false;
  bool settled_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_BOOT_LINE_RUN_H_
