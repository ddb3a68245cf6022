// MacShortcutExecutor: carries out the commands of one boot line for the
// controller whose key started it (held weakly: a command that needs the
// controller or its client does nothing once it is gone).
//
//   InsertText            inserted through the controller (clientInsertText)
//   Delete n              n presses of Backspace (key 51) sent to the client
//   DelayedDelete n       kDelayedDeletePause, then as Delete (the delay the
//                         command carries is not used)
//   DeleteLastInput       a Backspace per character of the last commit, then
//                         the last commit forgotten and the composition ended
//   InsertLastInput       the last commit inserted again, composition ended
//   MoveCursor -1 / +1    one press of Left (123) / Right (124); other
//                         offsets nothing
//   SelectCandidate i     the candidate i of the list committed; nothing for
//                         an index outside the list
//   CommitBufferOrFirstCandidate   the controller commits
//   AppendToBuffer c      c appended and looked up, the composition shown
//   ClearBuffer           composition ended and shown, no selected text
//   SetFourCodeMode m     fourCode m, saved, new strategy
//   SetPuncMode m         puncStyle m (0 to 2), saved, hint 映, 全 or 半; a
//                         mode outside 0 to 2 is refused
//   ToggleS2T             s2t flipped, saved, the script hint
//   ToggleEnglishMode     the controller switches
//   EnableQuanpin         quanPin flipped, saved, new strategy (nothing while
//                         disableDatabase is on)
//   Paste                 the clipboard's text inserted (nothing without)
//   OpenUrl               spaces removed, percent-encoded, opened only when
//                         its scheme is http, https or mailto (boot lines
//                         come from the public exchange too); any other link
//                         is refused with a console line
//   every other command   nothing
//
// A press is the key down, kKeyPressPause later on the main queue the key
// up: nothing sleeps on the main thread. One command deletes at most
// kMaxDeletes characters. `done` runs after the last step.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_EXECUTOR_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_EXECUTOR_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>

#include "ZanvoMac3/controller/controller_context.h"

namespace zanvo {

namespace desk {
class Workspace;
}

class MacShortcutExecutor final : public ShortcutExecutor,
                                  public std::enable_shared_from_this<MacShortcutExecutor> {
 public:
  static constexpr std::chrono::milliseconds kKeyPressPause{5};
  static constexpr std::chrono::milliseconds kDelayedDeletePause{10};
  static constexpr int32_t kMaxDeletes = 1000;

  struct Services {
    // Opens the links; null: links are not opened.
    desk::Workspace* workspace = nullptr;
    // The clipboard's text, none when it holds none; absent: the
    // application's clipboard.
    std::function<std::optional<std::string>()> pasteboardText;
  };

  // `context` (the controllers' shared one) must outlive the executor. Make
  // it with std::make_shared: its steps hold it until they have run.
  MacShortcutExecutor(std::weak_ptr<ZanvoController> controller, ControllerContext& context, Services services);

  // A factory for ControllerContext::executorFactory.
  static ShortcutExecutorFactory factory(ControllerContext& context, Services services);

  void execute(const ShortcutCommand& command, std::function<void()> done) override;

  // The link OpenUrl opens for `text`; none when it is refused.
  static std::optional<QUrl> linkToOpen(const std::string& text);

 private:
  // `count` presses of `keyCode`, then `done`.
  void pressKeys(uint16_t keyCode, int32_t count, std::function<void()> done);
  ImClient* client() const;
  void deleteLastInput(std::function<void()> done);
  void openUrl(const std::string& text);
  void paste();

  std::weak_ptr<ZanvoController> controller_;
  ControllerContext& context_;
  Services services_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_MAC_SHORTCUT_EXECUTOR_H_
