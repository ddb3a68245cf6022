// Text replacements: shortcuts that the user maps to phrases, offered as
// candidates when the buffer equals a shortcut.
//
// File: "TextReplacements.plist" in the data folder (absent by default), a
// property list whose root is a list of dictionaries, one per replacement:
//   <array>
//     <dict><key>replace</key><string>omw</string>
//           <key>with</key><string>我在路上</string></dict>
//     ...
//   </array>
// An item without a "replace" or a "with" text is skipped. One shortcut may
// have several phrases; they stay in the order of the list.
//
// Thread-safety: TextReplacementFile is used by one thread at a time; the
// parse is a pure function.
#ifndef ZANVO_ZANVOMAC3_CORE_TEXT_REPLACEMENTS_H_
#define ZANVO_ZANVOMAC3_CORE_TEXT_REPLACEMENTS_H_

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/constant/code_table.h"
#include "engine/utils/plist_value.h"

namespace zanvo {

// Shortcut -> its candidates (code = shortcut, table = phrase, weight 0, not a
// contact, source TEXT_REPLACEMENT), in the order of the list.
using TextReplacementMap = std::unordered_map<std::string, CodeTableList>;

TextReplacementMap parseTextReplacements(const PlistArray& items);

class TextReplacementFile {
 public:
  explicit TextReplacementFile(std::string path) : path_(std::move(path)) {}

  // The replacements when the file changed since the last call (the first
  // call counts as a change): the empty map when the file is gone, none when
  // it is unchanged or cannot be read as a list (a console line says so once
  // per version of the file); then the caller keeps what it has.
  std::optional<TextReplacementMap> readIfChanged();

  const std::string& path() const { return path_; }

 private:
  // What tells one version of the file from another.
  struct Stamp {
    bool exists = false;
    unsigned long device = 0, inode = 0;
    long long size = 0, modifiedNs = 0, changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const;

  std::string path_;
  std::optional<Stamp> last_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_TEXT_REPLACEMENTS_H_
