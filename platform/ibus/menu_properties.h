// MenuProperties: the status item and the input menu as IBus properties,
// the list the panel shows for our engine (GNOME Shell's input source menu):
//
//   "InputMode"     the status item, first: its title ("中" or "En") as
//                   label and symbol (GNOME Shell shows this key's symbol
//                   as the indicator); absent while the status item is off.
//                   Activating it runs Status::activate.
//   <action id>     each shown entry of the server's menu (ImMenuProvider),
//                   in order: a checkable one as a toggle with its check
//                   mark, another as a plain item; separators as
//                   "separator-<n>". Activating one performs it for the
//                   controller of the context that has the engine.
//
// The list is registered when a context gets the focus; after each key and
// activation (refreshSoon: one job on the main queue, after the event) it is
// built again: the same keys and kinds in the same order send only the
// properties that changed (update-property), another list is registered
// anew.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IBUS_MENU_PROPERTIES_H_
#define ZANVO_PLATFORM_IBUS_MENU_PROPERTIES_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ibus/ibus_properties.h"
#include "platform/imhost/main_queue.h"

namespace zanvo {
class ImController;
}

namespace zanvo::ibus {

class IBusServer;

class MenuProperties final : public IBusProperties {
 public:
  static constexpr const char* kStatusKey = "InputMode";

  struct Status {
    // The status item's title ("中", "En"); none: no status item.
    std::function<std::optional<std::string>()> title;
    // A click on it, for the focused controller (may be null).
    std::function<void(ImController*)> activate;
  };

  // One property as rendered.
  struct Property {
    enum class Kind { Normal, Toggle, Separator };
    std::string key;
    Kind kind = Kind::Normal;
    std::string label;
    std::string symbol;
    bool checked = false;

    bool operator==(const Property&) const = default;
  };

  // `server` must outlive this object; its menu provider gives the entries.
  MenuProperties(IBusServer& server, Status status);
  ~MenuProperties() override;

  // The properties as they are now.
  std::vector<Property> build() const;

  void registerFor(IBusClient& client) override;
  void refreshSoon() override;
  void activate(IBusClient* client, const std::string& name, uint32_t state) override;

 private:
  void refresh();

  IBusServer& server_;
  Status status_;
  // What the client that has the engine was sent last.
  IBusClient* shownTo_ = nullptr;
  std::vector<Property> shown_;
  JobHandle pending_;
};

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_MENU_PROPERTIES_H_
