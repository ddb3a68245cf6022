/*
 * Builds the panel's entries as plain Property values, compares them with those sent last, and
 * turns only what must go out into IBusProperty objects. registerFor sends a whole list and
 * records it with its client in shown_ and shownTo_. refresh, run from the main queue, relies on
 * that record to choose between a new list and single updates. activate takes a key back from the
 * panel, runs the matching action and schedules a refresh, so that changed titles and check marks
 * follow.
 */
#include "platform/ibus/menu_properties.h"

#include <ibus.h>

#include "platform/ibus/ibus_client.h"
#include "platform/ibus/ibus_server.h"
#include "platform/imhost/im_menu.h"

namespace zanvo::ibus {
namespace {

IBusProperty* toIBus(const MenuProperties::Property& p) {
  IBusPropType type = PROP_TYPE_NORMAL;
  if (p.kind == MenuProperties::Property::Kind::Toggle) type = PROP_TYPE_TOGGLE;
  if (p.kind == MenuProperties::Property::Kind::Separator) type = PROP_TYPE_SEPARATOR;
  IBusProperty* property =
      ibus_property_new(p.key.c_str(), type, ibus_text_new_from_string(p.label.c_str()), nullptr,
                        ibus_text_new_from_string(p.label.c_str()), TRUE, TRUE,
                        p.checked ? PROP_STATE_CHECKED : PROP_STATE_UNCHECKED, nullptr);
  if (!p.symbol.empty()) ibus_property_set_symbol(property, ibus_text_new_from_string(p.symbol.c_str()));
  return property;
}

// The same keys and kinds in the same order: the panel can take updates.
bool sameShape(const std::vector<MenuProperties::Property>& a, const std::vector<MenuProperties::Property>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Label, symbol and check mark are left out: a difference there can go as an update.
    if (a[i].key != b[i].key || a[i].kind != b[i].kind) return false;
  }
  return true;
}

}  // namespace

MenuProperties::MenuProperties(IBusServer& server, Status status) : server_(server), status_(std::move(status)) {}

// The queued job holds a bare this, so it must not outlive the object.
MenuProperties::~MenuProperties() { pending_.cancel(); }

std::vector<MenuProperties::Property> MenuProperties::build() const {
  std::vector<Property> properties;
  if (status_.title) {
    if (const std::optional<std::string> title = status_.title()) {
      properties.push_back({kStatusKey, Property::Kind::Normal, *title, *title, false});
    }
  }
  if (ImMenuProvider* provider = server_.menuProvider()) {
    int separators = 0;
    for (const ImMenuItem& item : provider->menu().shownItems()) {
      if (item.separator) {
        // Separators are numbered from 1 in each build, so an unchanged menu yields the same keys
        // and passes sameShape.
        properties.push_back({"separator-" + std::to_string(++separators), Property::Kind::Separator, {}, {}, false});
      } else {
        properties.push_back({item.actionId, item.checkable ? Property::Kind::Toggle : Property::Kind::Normal,
                              item.title, {}, item.checked});
      }
    }
  }
  return properties;
}

void MenuProperties::registerFor(IBusClient& client) {
  shown_ = build();
  shownTo_ = &client;
  // Held by us: libibus lets go of a floating list it was given.
  IBusPropList* list = IBUS_PROP_LIST(g_object_ref_sink(ibus_prop_list_new()));
  for (const Property& p : shown_) ibus_prop_list_append(list, toIBus(p));
  client.registerProperties(list);
  g_object_unref(list);
}

void MenuProperties::refreshSoon() {
  // Several calls before the job runs share it; it builds from the state at that time.
  if (pending_.isPending()) return;
  pending_ = mainQueue().post([this] { refresh(); });
}

void MenuProperties::refresh() {
  IBusClient* client = server_.attachedClient();
  if (!client) return;
  // Another client was never sent shown_, so differences from it would mean nothing there.
  if (client != shownTo_) {
    registerFor(*client);
    return;
  }
  std::vector<Property> now = build();
  if (!sameShape(now, shown_)) {
    registerFor(*client);
    return;
  }
  // sameShape has made the sizes equal, so i is valid in both. If only the third entry's check
  // mark flips, one update is sent.
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] == shown_[i]) continue;
    // toIBus returns a floating reference; sinking it keeps the property ours until the unref
    // below.
    IBusProperty* property = IBUS_PROPERTY(g_object_ref_sink(toIBus(now[i])));
    client->updateProperty(property);
    g_object_unref(property);
  }
  shown_ = std::move(now);
}

void MenuProperties::activate(IBusClient* client, const std::string& name, uint32_t /*state*/) {
  ImController* controller = client ? server_.controllerFor(*client) : nullptr;
  if (name == kStatusKey) {
    if (status_.activate) status_.activate(controller);
  } else if (ImMenuProvider* provider = server_.menuProvider()) {
    const ImMenu menu = provider->menu();
    const ImMenuItem* item = menu.find(name);
    // Checked against the menu as it is now: an entry hidden since the panel was sent it does
    // nothing.
    if (item && item->visible && !item->separator) provider->perform(name, controller);
  }
  refreshSoon();
}

}  // namespace zanvo::ibus
