// BootButtonMap: one boot-button map file of the document folder's
// "BootButtons" folder. A boot key typed first makes the input method take
// the line of the key typed next and carry it out (text, caret moves, "#"
// macro words); the settings program edits the lines.
//
// File format: a property list whose root is a dictionary with text keys.
//   "a" … "z"                 text: the line of the key
//   "a⇣" … "z⇣"               text: the second set of lines of the same keys
//                             ("⇣" is U+21E3)
//   ";", "'⇣"                 text: two more lines, kept but not edited here
//   "prefix-" + a row key     dictionary text -> text: lines chosen by the
//                             text before the caret (prefix -> line)
// Any other key, and a value of another type, is kept as it is: the map is
// read whole and written whole. An empty line is a valid line (the key does
// nothing). Written as an XML property list, atomically; read in any
// property-list encoding.
//
// Thread-safety: a value; distinct objects may be used from any thread.
#ifndef ZANVO_TABLES_BOOT_BUTTON_MAP_H_
#define ZANVO_TABLES_BOOT_BUTTON_MAP_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/utils/plist_value.h"
#include "platform/safe_path.h"

namespace zanvo::tables {

class BootButtonMap {
 public:
  static constexpr std::string_view kSwipeMark = "⇣";
  static constexpr std::string_view kPrefixKeyStart = "prefix-";
  // The folder of the document folder that holds every map.
  static constexpr std::string_view kFolderName = "BootButtons";
  // The map in use when nothing else is chosen (bootButtonName's default).
  static constexpr std::string_view kDefaultName = "BootButtons.plist";

  // The prefix pairs of one key, in the map's (sorted) order.
  using Prefixes = std::vector<std::pair<std::string, std::string>>;

  BootButtonMap() = default;
  explicit BootButtonMap(PlistDict entries) : entries_(std::move(entries)) {}

  // The 52 row keys in row order: "a", "a⇣", "b", "b⇣", …, "z", "z⇣".
  static const std::vector<std::string>& rowKeys();
  // "prefix-" + rowKey.
  static std::string prefixKey(std::string_view rowKey);
  // The built-in map of 106 entries: the lines of "a" … "z", ";" and "'⇣",
  // "" for "a⇣" … "z⇣", and an empty prefix dictionary for every row key.
  static const BootButtonMap& defaults();

  // The map of a file: none when it is missing, no property list, or its
  // root is no dictionary.
  static std::optional<BootButtonMap> read(const std::string& path);
  // Writes every entry, atomically, as XML. False when it could not.
  bool write(const std::string& path) const;

  // The line of `key`: "" when absent or not a text.
  std::string line(const std::string& key) const;
  void setLine(const std::string& key, std::string line);

  // The text pairs of the dictionary under `prefixKey` (other values are
  // left out); empty when there is none or it is no dictionary.
  Prefixes prefixes(const std::string& prefixKey) const;
  // Replaces the value under `prefixKey` by a dictionary of the pairs; a
  // later pair replaces an earlier one with the same prefix.
  void setPrefixes(const std::string& prefixKey, const Prefixes& pairs);

  const PlistDict& entries() const { return entries_; }
  bool operator==(const BootButtonMap&) const = default;

 private:
  PlistDict entries_;
};

// The maps of `folder` and its subfolders: every path, relative to the
// folder, that ends in ".plist", sorted. Empty when the folder is missing.
std::vector<std::string> listBootButtonMaps(const std::string& folder);

// Where the map called `name` lies: `folder` joined with `name` when the name
// stays inside the folder (subfolders allowed, links followed). A name comes
// from bootButtonName, which a restored backup or a downloaded record may
// set: one that leads elsewhere is refused, with the reason.
InsidePath bootButtonMapPath(const std::string& folder, const std::string& name);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_BOOT_BUTTON_MAP_H_
