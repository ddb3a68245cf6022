// IBusProperties: what the bridge shows as IBus properties (the panel's
// menu for the engine): the program's side renders them, the clients ask it
// to register them at focus-in, to refresh them after each key and to run an
// activated one.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IBUS_IBUS_PROPERTIES_H_
#define ZANVO_PLATFORM_IBUS_IBUS_PROPERTIES_H_

#include <cstdint>
#include <string>

namespace zanvo::ibus {

class IBusClient;

class IBusProperties {
 public:
  virtual ~IBusProperties() = default;

  // The client got the focus: its engine gets the whole list.
  virtual void registerFor(IBusClient& client) = 0;
  // Something may have changed (a key was handled): the focused client's
  // properties are brought up to date after the current event.
  virtual void refreshSoon() = 0;
  // The panel activated the property `name` (state: IBusPropState) while
  // `client` had the engine (null: none).
  virtual void activate(IBusClient* client, const std::string& name, uint32_t state) = 0;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_IBUS_PROPERTIES_H_
