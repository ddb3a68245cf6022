// UsLayoutKeyMap: the US keyboard layout by key code, read from the resource
// "vk_to_us.plist": a dictionary from the key code as decimal text ("0") to
// the key's unshifted and shifted character ("aA"). The build writes the
// file from the key table (fromKeyTable); forceQwerty types through it.
//
// The file is read on first use. A missing or unreadable file gives an empty
// map and is read again on the next use; an entry whose value is not a text
// of exactly two characters is left out, with a console line.
//
// Thread-safety: main thread only; fromKeyTable() is a pure function.
#ifndef ZANVO_PLATFORM_IMHOST_US_LAYOUT_KEY_MAP_H_
#define ZANVO_PLATFORM_IMHOST_US_LAYOUT_KEY_MAP_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/utils/plist_value.h"

namespace zanvo {

class UsLayoutKeyMap {
 public:
  static constexpr const char* kResourceName = "vk_to_us.plist";

  // Reads `resourceName` from the resource folder (ResourceLocator).
  explicit UsLayoutKeyMap(std::string resourceName = kResourceName);

  // The process's map of the shipped resource.
  static UsLayoutKeyMap& shared();

  // The key's two characters (unshifted, shifted), or none.
  std::optional<std::string> lookup(uint16_t keyCode);
  // The whole map, read now if it is still empty.
  const std::map<std::string, std::string>& entries();

  // The file's contents, from the key table: every printable key of the US
  // layout.
  static PlistDict fromKeyTable();

 private:
  void loadIfEmpty();

  std::string resourceName_;
  std::map<std::string, std::string> entries_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_US_LAYOUT_KEY_MAP_H_
