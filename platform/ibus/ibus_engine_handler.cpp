#include "platform/ibus/ibus_engine_handler.h"

#include <ibus.h>

#include <string>

#include "platform/ibus/ibus_properties.h"
#include "platform/ibus/ibus_server.h"

namespace zanvo::ibus {
namespace {

// The client id of the context the daemon gives the engine while no
// program's context has the focus.
constexpr const char* kDaemonsContext = "fake";

}  // namespace

IBusEngineHandler::IBusEngineHandler(IBusServer& server, IBusEngine* engine) : server_(server), engine_(engine) {}

IBusEngineHandler::~IBusEngineHandler() {
  while (!clients_.empty()) dropClient(clients_.begin());
}

IBusClient& IBusEngineHandler::clientFor(const std::string& contextPath) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if ((*it)->contextPath() == contextPath) {
      clients_.splice(clients_.begin(), clients_, it);
      return *clients_.front();
    }
  }
  clients_.push_front(std::make_unique<IBusClient>(server_, engine_, contextPath));
  return *clients_.front();
}

void IBusEngineHandler::dropClient(std::list<std::unique_ptr<IBusClient>>::iterator it) {
  std::unique_ptr<IBusClient> client = std::move(*it);
  clients_.erase(it);
  if (attached_ == client.get()) attached_ = nullptr;
  if (leftKeeping_ == client.get()) leftKeeping_ = nullptr;
  // The engine object goes (the daemon quits): what the controller commits
  // as it leaves may reach no field.
  const std::optional<std::string> before = client->textBeforeComposition();
  std::string committed;
  client->noteCommits(&committed);
  server_.disconnect(*client);
  client->noteCommits(nullptr);
  if (before && !client->isPassword() && !committed.empty()) server_.compositionLeft(*client, committed, *before);
}

void IBusEngineHandler::trim() {
  while (clients_.size() > kKeptClients) {
    auto last = std::prev(clients_.end());
    if (last->get() == attached_) break;
    dropClient(last);
  }
}

// ---- Focus ----

void IBusEngineHandler::focusIn(const std::string& contextPath, const std::string& clientId) {
  // A plain focus-in names no context: it changes nothing while one has
  // the engine, else it goes to the context without a name.
  if (contextPath.empty() && attached_) return;
  IBusClient& client = clientFor(contextPath);
  if (attached_ && attached_ != &client) focusOut(attached_->contextPath());
  if (leftKeeping_ && !contextPath.empty()) {
    if (leftKeeping_ == &client || clientId == kDaemonsContext) {
      leftKeeping_->forgetKeptComposition();
    } else {
      leftKeeping_->oweKeptComposition();
    }
    leftKeeping_ = nullptr;
  }
  std::string name = IBusClient::programNameFromFocusId(clientId);
  if (name.empty() && server_.options().focusedProgramName) name = server_.options().focusedProgramName();
  client.setProgramName(std::move(name));
  if (!clientId.empty()) {
    client.setCommitsItsOwnPreedit(IBusClient::commitsItsOwnPreedit(clientId));
    client.setQueuesPassedKeys(IBusClient::queuesPassedKeys(clientId));
  }
  client.setAttached(true);
  attached_ = &client;
  // The daemon sends a context's capabilities as it attaches the engine,
  // but only when they differ from the last it sent.
  if (pending_.capabilities) {
    client.setCapabilities(*pending_.capabilities);
  } else if (lastCapabilities_) {
    client.setCapabilities(*lastCapabilities_);
  }
  if (pending_.contentType) client.setContentType(pending_.contentType->first, pending_.contentType->second);
  if (pending_.cursor) {
    const auto& c = *pending_.cursor;
    client.setCursorLocation(c[0], c[1], c[2], c[3]);
  }
  if (pending_.surrounding) {
    client.setSurroundingText(pending_.surrounding->text, pending_.surrounding->cursor, pending_.surrounding->anchor);
  }
  pending_ = {};
  enable();
  server_.focusIn(client);
  if (client.reportedSinceAttached()) server_.handOverReported(client);
  if (IBusProperties* properties = server_.properties()) properties->registerFor(client);
  trim();
}

void IBusEngineHandler::focusOut(const std::string& contextPath) {
  if (!attached_) return;
  // The daemon names only the context the engine serves.
  if (attached_->contextPath().empty() && !contextPath.empty()) nameAttached(contextPath);
  if (!contextPath.empty() && attached_->contextPath() != contextPath) return;
  IBusClient* client = attached_;
  const std::optional<std::string> before = client->textBeforeComposition();
  // Still attached while its controller ends the composition. A context
  // that kept the preedit as its text has it committed as the client's
  // request would.
  std::string kept;
  if (client->keepsPreeditOnFocusOut()) {
    if (ImController* controller = server_.controllerFor(*client)) {
      // Its report since the engine came was not passed on: it was the
      // last one passed on (the empty text before any was).
      if (client->reportsText() && !client->reportedSinceAttached()) {
        client->setSurroundingText(lastReported_.text, lastReported_.cursor, lastReported_.anchor);
      }
      client->endKeptComposition([controller] { controller->commitComposition(); });
      leftKeeping_ = client;
      kept = client->keptText();
    }
  }
  // Else the controller commits the composition as it is deactivated.
  std::string committed;
  client->noteCommits(&committed);
  server_.focusOut(*client);
  client->noteCommits(nullptr);
  if (before && !client->isPassword() && !(kept + committed).empty()) {
    server_.compositionLeft(*client, kept + committed, *before);
  }
  client->setAttached(false);
  if (attached_ == client) attached_ = nullptr;
}

void IBusEngineHandler::nameAttached(const std::string& contextPath) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->get() != attached_ && (*it)->contextPath() == contextPath) {
      dropClient(it);
      break;
    }
  }
  attached_->setContextPath(contextPath);
}

void IBusEngineHandler::disable() {
  if (attached_) focusOut(attached_->contextPath());
  // The engine goes to no other context: nothing tells what the last one
  // kept.
  if (leftKeeping_) leftKeeping_->forgetKeptComposition();
  leftKeeping_ = nullptr;
  server_.engineEnabled(false);
}

void IBusEngineHandler::enable() {
  // The daemon enables a global engine before any context has it: the
  // request waits for the focus-in.
  if (attached_) attached_->askForSurroundingText();
  server_.engineEnabled(true);
}

void IBusEngineHandler::reset() {
  if (!attached_) return;
  ImController* controller = server_.controllerFor(*attached_);
  if (!controller) return;
  // GTK's text fields reset us once a key moved their caret: keys we sent
  // before have reached the field.
  const bool sentKeysArrived = attached_->sentKeysReported();
  // The context resets us when it ends the composition itself (a click in
  // its text, the focus moving on in Qt): what it kept is committed. A
  // reset from a key passed before the composition began leaves it be.
  if (attached_->keepsPreeditOnReset()) {
    attached_->endKeptComposition([controller] { controller->commitComposition(); });
  } else if (attached_->resetActsOnPassedKey()) {
    attached_->showPreeditAgain();
  } else {
    controller->commitComposition();
  }
  if (attached_) attached_->resetCame();
  if (sentKeysArrived) controller->sentKeysArrived();
}

// ---- Keys ----

bool IBusEngineHandler::processKey(uint32_t keyval, uint32_t keycode, uint32_t state) {
  NativeKey key;
  key.keysym = keyval;
  key.linuxKeyCode = keycode;
  key.release = (state & IBUS_RELEASE_MASK) != 0;
  key.xState = state & ~static_cast<uint32_t>(IBUS_RELEASE_MASK);
  if (const gunichar c = ibus_keyval_to_unicode(keyval)) key.unicode = static_cast<char32_t>(c);
  const std::optional<KeyEvent> event = server_.keyMapper().map(key);
  if (!key.release) server_.keyCame();
  if (!event || !attached_) return false;
  IBusClient& client = *attached_;
  // The release of a key typed before says nothing of what the field does.
  if (!key.release) client.keyEventCame();
  bool handled = server_.handleEvent(client, *event);
  if (!handled && client.attached()) {
    if (!key.release) client.keyPassedBack();
    handled = client.passKey(keyval, keycode, state, IBusClient::typedText(key));
  }
  if (IBusProperties* properties = server_.properties()) properties->refreshSoon();
  return handled;
}

// ---- The context's reports ----

void IBusEngineHandler::setCursorLocation(int x, int y, int w, int h) {
  if (attached_) {
    // Toolkits report the caret once they have drawn the new preedit, after
    // the key that changed it: a window placed at the old caret must move.
    if (!attached_->setCursorLocation(x, y, w, h)) return;
    if (ImController* controller = server_.controllerFor(*attached_)) controller->caretMoved();
  } else {
    pending_.cursor = std::array<int, 4>{x, y, w, h};
  }
}

void IBusEngineHandler::setSurroundingText(const std::string& text, uint32_t cursorChars, uint32_t anchorChars) {
  lastReported_ = Report{text, cursorChars, anchorChars};
  if (attached_) {
    attached_->setSurroundingText(text, cursorChars, anchorChars);
    server_.handOverReported(*attached_);
  } else {
    pending_.surrounding = Pending::Surrounding{text, cursorChars, anchorChars};
  }
}

void IBusEngineHandler::setContentType(uint32_t purpose, uint32_t hints) {
  if (attached_) {
    attached_->setContentType(purpose, hints);
  } else {
    pending_.contentType = std::make_pair(purpose, hints);
  }
}

void IBusEngineHandler::setCapabilities(uint32_t capabilities) {
  lastCapabilities_ = capabilities;
  if (attached_) {
    attached_->setCapabilities(capabilities);
  } else {
    pending_.capabilities = capabilities;
  }
}

// ---- The panel ----

void IBusEngineHandler::propertyActivate(const std::string& name, uint32_t state) {
  if (IBusProperties* properties = server_.properties()) properties->activate(attached_, name, state);
}

void IBusEngineHandler::pageUp() {
  if (PanelListener* listener = server_.panelListener(); listener && attached_) listener->panelPageUp();
}

void IBusEngineHandler::pageDown() {
  if (PanelListener* listener = server_.panelListener(); listener && attached_) listener->panelPageDown();
}

void IBusEngineHandler::cursorUp() {
  if (PanelListener* listener = server_.panelListener(); listener && attached_) listener->panelCursorUp();
}

void IBusEngineHandler::cursorDown() {
  if (PanelListener* listener = server_.panelListener(); listener && attached_) listener->panelCursorDown();
}

void IBusEngineHandler::candidateClicked(uint32_t index) {
  if (PanelListener* listener = server_.panelListener(); listener && attached_) {
    listener->panelCandidateClicked(static_cast<int>(index));
  }
}

void IBusEngineHandler::engineDestroyed() {
  server_.engineGone(*this);  // deletes this handler: nothing may follow
}

}  // namespace zanvo::ibus
