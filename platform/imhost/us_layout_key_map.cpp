/*
 * Answers key-code lookups from a map filled on demand, and builds the dictionary for the layout
 * file from the key table. Every read goes through loadIfEmpty, which keeps the entries that pass
 * the two-character check. Writer and reader both use the key code as decimal text, so a change of
 * that form must be made on both sides.
 */
#include "platform/imhost/us_layout_key_map.h"

#include <cstdio>
#include <utility>

#include "engine/utils/plist_tool.h"
#include "platform/imhost/key_table.h"
#include "platform/imhost/keysym.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {

UsLayoutKeyMap::UsLayoutKeyMap(std::string resourceName) : resourceName_(std::move(resourceName)) {}

UsLayoutKeyMap& UsLayoutKeyMap::shared() {
  static UsLayoutKeyMap map;
  return map;
}

std::optional<std::string> UsLayoutKeyMap::lookup(uint16_t keyCode) {
  loadIfEmpty();
  auto it = entries_.find(std::to_string(keyCode));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

const std::map<std::string, std::string>& UsLayoutKeyMap::entries() {
  loadIfEmpty();
  return entries_;
}

void UsLayoutKeyMap::loadIfEmpty() {
  // Emptiness is the only "not loaded" mark: once one entry is kept, later changes to the file go
  // unseen.
  if (!entries_.empty()) return;
  // Absorbs every error: a missing or unreadable file reads as empty.
  const PlistDict dict = getPlistTool()->readPlistDictFromBundle(resourceName_);
  for (const auto& [code, value] : dict) {
    const std::string* text = value.string();
    // Counts code points rather than bytes, so a pair of non-ASCII characters also passes.
    if (!text || utf8ToUtf32(*text).size() != 2) {
      std::fprintf(stderr, "%s: the entry %s is not two characters; left out\n", resourceName_.c_str(),
                   code.c_str());
      continue;
    }
    entries_.emplace(code, *text);
  }
}

PlistDict UsLayoutKeyMap::fromKeyTable() {
  PlistDict dict;
  for (const KeyInfo& key : keyTable()) {
    if (!key.printable()) continue;
    const auto unshifted = keysym::toUnicode(key.keysym);
    const auto shifted = keysym::toUnicode(key.shiftedKeysym);
    if (!unshifted || !shifted) continue;
    // emplace keeps the first key when two share a macCode.
    dict.emplace(std::to_string(key.macCode), utf32ToUtf8(std::u32string{*unshifted, *shifted}));
  }
  return dict;
}

}  // namespace zanvo
