/*
 * Runs one boot-line command at a time against the engine, the settings, the client or the
 * desktop. Commands that send keys finish later: pressKeys chains itself over the main queue and
 * passes `done` along until the last key is up. The other commands act at once and reach the
 * `done` at the end of execute. The controller is held weakly and looked up when needed, so queued
 * steps go on, without sending keys, after it has gone.
 */
#include "ZanvoMac3/controller/mac_shortcut_executor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>

#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/main_queue.h"
#include "platform/utf8.h"

namespace zanvo {
namespace {

using Command = ShortcutCommand;

constexpr uint16_t kLeftArrow = 123;
constexpr uint16_t kRightArrow = 124;
// Indexed by the punctuation style, so 1 shows 全; its size is also the limit SetPuncMode checks
// against, and a new style needs an entry here.
constexpr std::array<const char*, 3> kPuncHints = {"映", "全", "半"};

// A boot line may come from the public exchange: only links that open in a
// browser or a mail program are followed.
bool isOpenableScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The characters a link keeps as they are: those of a URL's query, and "#".
bool keptInLink(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!$&'()*+,-./:;=?@_~#").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> clipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  const QString text = clipboard->text();
  // A null string means the clipboard holds no text, for example only an image; an empty but
  // non-null text still counts as text.
  if (text.isNull()) return std::nullopt;
  return text.toStdString();
}

}  // namespace

MacShortcutExecutor::MacShortcutExecutor(std::weak_ptr<ZanvoController> controller, ControllerContext& context,
                                         Services services)
    : controller_(std::move(controller)), context_(context), services_(std::move(services)) {
  // Filled in here so that paste can call it without a check; calling an empty std::function
  // throws.
  if (!services_.pasteboardText) services_.pasteboardText = clipboardText;
}

ShortcutExecutorFactory MacShortcutExecutor::factory(ControllerContext& context, Services services) {
  // `services` is copied into the factory but `context` is captured by reference, so it must
  // outlive the factory as well as the executors it makes.
  return [&context, services](std::weak_ptr<ZanvoController> controller) -> std::shared_ptr<ShortcutExecutor> {
    return std::make_shared<MacShortcutExecutor>(std::move(controller), context, services);
  };
}

// The lock ends on return, so the pointer does not keep the client's controller alive: use it at
// once and ask again in each queued step.
ImClient* MacShortcutExecutor::client() const {
  auto controller = controller_.lock();
  return controller ? controller->client() : nullptr;
}

void MacShortcutExecutor::execute(const ShortcutCommand& command, std::function<void()> done) {
  // From here on `done` can be called or passed on without a test for empty.
  if (!done) done = [] {};
  ZanvoIMEngine& engine = *context_.engine;
  ConfigManager& config = *engine.configManager();
  // Held until execute returns, so the controller cannot be destroyed halfway through a command;
  // null when it is already gone.
  const std::shared_ptr<ZanvoController> controller = controller_.lock();

  if (const auto* c = command.as<Command::Delete>()) {
    pressKeys(KeyCode::kDelete, c->count, std::move(done));
    return;
  }
  if (const auto* c = command.as<Command::DelayedDelete>()) {
    // The captured shared pointer keeps the executor alive until the step runs. Two deletes end
    // after 10 + 2 × 5 = 20 ms.
    mainQueue().postAfter(kDelayedDeletePause, [self = shared_from_this(), count = c->count, done = std::move(done)] {
      self->pressKeys(KeyCode::kDelete, count, done);
    });
    return;
  }
  if (command.is<Command::DeleteLastInput>()) {
    deleteLastInput(std::move(done));
    return;
  }
  if (const auto* c = command.as<Command::MoveCursor>()) {
    // Other offsets fall through to the `done` at the end, so the line goes on at once.
    if (c->offset == -1 || c->offset == 1) {
      pressKeys(c->offset < 0 ? kLeftArrow : kRightArrow, 1, std::move(done));
      return;
    }
  } else if (const auto* c = command.as<Command::InsertText>()) {
    if (controller) controller->clientInsertText(c->text);
  } else if (command.is<Command::InsertLastInput>()) {
    if (controller) controller->clientInsertText(engine.lastCommittedText());
    engine.cleanCache();
  } else if (const auto* c = command.as<Command::SelectCandidate>()) {
    const CodeTableList& list = engine.candidates();
    if (controller && c->index >= 0 && static_cast<size_t>(c->index) < list.size()) {
      // commitCandidate takes no argument: the choice reaches it through the shared state, which
      // must be set first.
      context_.state.selectedCandidateText = list[static_cast<size_t>(c->index)]->table;
      controller->commitCandidate();
    }
  } else if (command.is<Command::CommitBufferOrFirstCandidate>()) {
    if (controller) controller->commitCandidate();
  } else if (const auto* c = command.as<Command::AppendToBuffer>()) {
    if (controller) {
      engine.queryCandidates(c->char_);
      controller->appendInput("", false);
    }
  } else if (command.is<Command::ClearBuffer>()) {
    engine.cleanCache();
    if (controller) controller->appendInput("", false);
    context_.state.selectedCandidateText.clear();
  } else if (const auto* c = command.as<Command::SetFourCodeMode>()) {
    config.setFourCode(c->mode);
    config.saveConfigSoon();
    engine.resetInputStrategy();
  } else if (const auto* c = command.as<Command::SetPuncMode>()) {
    if (c->mode >= 0 && c->mode < static_cast<int32_t>(kPuncHints.size())) {
      config.setPuncStyle(c->mode);
      config.saveConfigSoon();
      if (context_.modeDisplay) context_.modeDisplay->showHint(kPuncHints[static_cast<size_t>(c->mode)], client());
    } else {
      std::fprintf(stderr, "punctuation style %d does not exist; kept %d\n", c->mode, config.puncStyle());
    }
  } else if (command.is<Command::ToggleS2T>()) {
    // Without a controller the setting stays as it is, unlike the four-code and punctuation modes,
    // which are changed even then.
    if (controller) {
      config.setS2t(!config.s2t());
      config.saveConfigSoon();
      controller->showS2tHint();
    }
  } else if (command.is<Command::ToggleEnglishMode>()) {
    if (controller) controller->toggleEnglishMode();
  } else if (command.is<Command::EnableQuanpin>()) {
    if (!config.disableDatabase()) {
      config.setQuanPin(!config.quanPin());
      config.saveConfigSoon();
      engine.resetInputStrategy();
    }
  } else if (command.is<Command::Paste>()) {
    paste();
  } else if (const auto* c = command.as<Command::OpenUrl>()) {
    openUrl(c->url);
  }
  // The key-sending branches above return before this line because they have handed `done` on; a
  // new asynchronous command must do the same, or `done` would run too early.
  done();
}

void MacShortcutExecutor::pressKeys(uint16_t keyCode, int32_t count, std::function<void()> done) {
  // Delete{5000} becomes 1000 presses here; zero and negative counts send nothing and finish
  // immediately.
  count = std::min(count, kMaxDeletes);
  if (count <= 0) {
    done();
    return;
  }
  if (ImClient* c = client()) c->sendKey(KeyEvent::keyDown(keyCode));
  // The next press starts in the same step as the release before it. With a count of 3, keys go
  // down at 0, 5 and 10 ms and up at 5, 10 and 15 ms, and `done` runs at 15. Each round starts
  // from the queue, so the stack does not grow with the count.
  mainQueue().postAfter(kKeyPressPause, [self = shared_from_this(), keyCode, count, done = std::move(done)] {
    if (ImClient* c = self->client()) c->sendKey(KeyEvent::keyUp(keyCode));
    self->pressKeys(keyCode, count - 1, done);
  });
}

void MacShortcutExecutor::deleteLastInput(std::function<void()> done) {
  // Counted in characters, not bytes: 你好 is six bytes in UTF-8 but needs two presses.
  const size_t characters = utf8Length(context_.engine->lastCommittedText());
  // The limit is applied before the cast, so a huge length cannot overflow int32_t.
  const auto count = static_cast<int32_t>(std::min<size_t>(characters, kMaxDeletes));
  // The last commit is forgotten only after the final release; a second DeleteLastInput then
  // counts zero characters and finishes at once.
  pressKeys(KeyCode::kDelete, count, [self = shared_from_this(), done = std::move(done)] {
    self->context_.engine->setLastCommittedText("");
    self->context_.engine->cleanCache();
    done();
  });
}

void MacShortcutExecutor::paste() {
  const std::shared_ptr<ZanvoController> controller = controller_.lock();
  if (!controller) return;
  if (std::optional<std::string> text = services_.pasteboardText()) controller->clientInsertText(*text);
}

std::optional<QUrl> MacShortcutExecutor::linkToOpen(const std::string& text) {
  std::string encoded;
  // The unsigned type matters: bytes from 0x80 up would be negative in a signed char and break the
  // kHex index below.
  for (unsigned char c : text) {
    if (c == ' ') continue;
    if (keptInLink(c)) {
      encoded += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      encoded += '%';
      // High four bits first: the byte 0xE8 becomes %E8, and 路 (E8 B7 AF) becomes %E8%B7%AF.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(encoded), QUrl::TolerantMode);
  // Text without a scheme, such as example.com, has an empty one and is refused here too.
  if (!url.isValid() || !isOpenableScheme(url.scheme().toLower())) return std::nullopt;
  return url;
}

void MacShortcutExecutor::openUrl(const std::string& text) {
  const std::optional<QUrl> url = linkToOpen(text);
  if (!url) {
    std::fprintf(stderr, "boot line link not opened: only http, https and mailto links are (scheme \"%s\")\n",
                 QUrl(QString::fromStdString(text)).scheme().toStdString().c_str());
    return;
  }
  // Without a workspace even an accepted link is dropped, with no console line.
  if (services_.workspace) services_.workspace->openUrl(*url);
}

}  // namespace zanvo
