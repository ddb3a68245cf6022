#include "ZanvoMac3Setting/panes/bindable.h"

#include <set>
#include <vector>

namespace zanvo::setting {
namespace {

std::set<BindableBase*>& alive() {
  static std::set<BindableBase*> properties;
  return properties;
}

}  // namespace

BindableBase::BindableBase() { alive().insert(this); }

BindableBase::~BindableBase() { alive().erase(this); }

void BindableBase::announceEvery() {
  // An observer may make or drop panes, and with them properties.
  const std::vector<BindableBase*> now(alive().begin(), alive().end());
  for (BindableBase* property : now) {
    if (alive().count(property)) property->announce();
  }
}

}  // namespace zanvo::setting
