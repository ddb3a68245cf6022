// IBusEngineHandler: one engine object of ours and the input contexts it
// serves. IBus 1.5 moves one engine between contexts (the global engine):
// focus-in-id names the context the engine serves from then on, by its
// object path, and focus-out-id the one it leaves. The handler keeps one
// IBusClient, and so one controller, per context:
//
//   focus-in-id            the context's client (made on first sight) is
//                          attached, named, and focused in the server;
//                          what the context reported since the last
//                          focus-out goes to it first; it is asked for its
//                          surrounding text
//   focus-in               (the daemon's call as it attaches a new engine)
//                          the same for a context without a name, unless
//                          one has the engine
//   focus-out-id, focus-out, disable
//                          focused out, then detached; a composition the
//                          context keeps is committed first, without
//                          reaching it again. Focus-out-id names the
//                          context the engine serves: a context first
//                          served unnamed takes the name
//   the next focus-in-id   settles that composition: given next to the
//                          daemon's own context ("fake"), the engine left
//                          a context that focused out, whose module kept
//                          it; given straight to another context, the
//                          daemon took it from one that had not focused
//                          out yet, and the composition is owed to it
//                          (IBusClient::oweKeptComposition)
//   a report of its text   from a context owed a composition, with the
//                          engine back: still without it, the context lost
//                          it, and it is committed there; with it or
//                          changed otherwise, the debt goes. The daemon
//                          passes on no report equal to the last it passed
//                          on, from whichever context, the first none equal
//                          to the empty text at 0: a context whose
//                          report was not passed on has that text (it is
//                          taken as the text a composition ended in), and
//                          a debt with nothing to show it lost (the other
//                          field last reported the same text) stays unpaid
//                          rather than typed twice
//   the first report of a context's text since we started
//                          a composition the last instance handed over goes
//                          there if it is the field it was left in, else
//                          nowhere (IBusServer::handOverReported)
//   process-key-event      KeyMapper, then server.handleEvent for the
//                          attached client (a key without one passes); a
//                          key it does not take goes back to the context
//                          (IBusClient::passKey: where the module queues
//                          passed keys, our later commits wait for it, and
//                          it waits behind commits that wait)
//   reset                  the attached client's controller commits; what
//                          the context kept itself does not reach it again;
//                          then, when keys sent were pending, it hears that
//                          they arrived (sentKeysArrived), and a key passed
//                          that moves the caret has acted
//   set-cursor-location, set-surrounding-text, set-content-type,
//   set-capabilities       the attached client's state (the daemon sends
//                          capabilities only when they change: a context
//                          attached without them has the last ones)
//   page-up/down, cursor-up/down, candidate-clicked
//                          the server's PanelListener
//   property-activate      the server's properties
//
// A context that goes away is not announced to engines: clients no context
// has focused for a while are dropped beyond kKeptClients, the least
// recently focused first. All go with the engine object.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IBUS_IBUS_ENGINE_HANDLER_H_
#define ZANVO_PLATFORM_IBUS_IBUS_ENGINE_HANDLER_H_

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "platform/ibus/ibus_client.h"

struct _IBusEngine;

namespace zanvo::ibus {

class IBusServer;

class IBusEngineHandler {
 public:
  static constexpr size_t kKeptClients = 32;

  IBusEngineHandler(IBusServer& server, _IBusEngine* engine);
  // Drops every client (each leaves the server first).
  ~IBusEngineHandler();
  IBusEngineHandler(const IBusEngineHandler&) = delete;
  IBusEngineHandler& operator=(const IBusEngineHandler&) = delete;

  _IBusEngine* engine() const { return engine_; }
  // The client the engine serves now; null between contexts.
  IBusClient* attachedClient() const { return attached_; }
  size_t clientCount() const { return clients_.size(); }

  // ---- From the engine object ----

  bool processKey(uint32_t keyval, uint32_t keycode, uint32_t state);
  void focusIn(const std::string& contextPath, const std::string& clientId);
  void focusOut(const std::string& contextPath);
  void reset();
  void enable();
  void disable();
  void setCursorLocation(int x, int y, int w, int h);
  void setSurroundingText(const std::string& text, uint32_t cursorChars, uint32_t anchorChars);
  void setContentType(uint32_t purpose, uint32_t hints);
  void setCapabilities(uint32_t capabilities);
  void propertyActivate(const std::string& name, uint32_t state);
  void pageUp();
  void pageDown();
  void cursorUp();
  void cursorDown();
  void candidateClicked(uint32_t index);
  // The engine object is being destroyed: the server deletes this handler.
  void engineDestroyed();

 private:
  // What a context reported while no client was attached: it belongs to
  // the next one (the daemon reports a context's state as it moves the
  // engine there, before the focus-in).
  struct Pending {
    std::optional<uint32_t> capabilities;
    std::optional<std::pair<uint32_t, uint32_t>> contentType;
    std::optional<std::array<int, 4>> cursor;
    struct Surrounding {
      std::string text;
      uint32_t cursor;
      uint32_t anchor;
    };
    std::optional<Surrounding> surrounding;
  };

  IBusClient& clientFor(const std::string& contextPath);
  // Gives the unnamed attached client the context's name (dropping an
  // older client of that name).
  void nameAttached(const std::string& contextPath);
  void dropClient(std::list<std::unique_ptr<IBusClient>>::iterator it);
  void trim();

  IBusServer& server_;
  _IBusEngine* engine_;
  // Most recently focused first.
  std::list<std::unique_ptr<IBusClient>> clients_;
  IBusClient* attached_ = nullptr;
  // The client last focused out with a composition its module was to keep,
  // until the next focus-in says whether it did.
  IBusClient* leftKeeping_ = nullptr;
  // The last report of surrounding text the daemon passed on: it passes on
  // no report equal to it, from whichever context. It starts from the empty
  // text with the caret at 0, so an empty field's first report never comes.
  struct Report {
    std::string text;
    uint32_t cursor;
    uint32_t anchor;
  };
  Report lastReported_{"", 0, 0};
  // The capabilities the daemon last passed on (it does so on a change).
  std::optional<uint32_t> lastCapabilities_;
  Pending pending_;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_IBUS_ENGINE_HANDLER_H_
