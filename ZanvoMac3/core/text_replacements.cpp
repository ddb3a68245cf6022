/*
 * Turns the user's property list of shortcuts into candidates, and reads it again only when its
 * stat data differ from those of the last call. An empty map tells the caller to drop its
 * replacements, no value tells it to keep them.
 */
#include "ZanvoMac3/core/text_replacements.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"

namespace zanvo {
TextReplacementMap parseTextReplacements(const PlistArray& items) {
  TextReplacementMap map;
  for (const PlistValue& item : items) {
    const PlistValue* replace = item.find("replace");
    const PlistValue* with = item.find("with");
    const std::string* shortcut = replace ? replace->string() : nullptr;
    const std::string* phrase = with ? with->string() : nullptr;
    if (!shortcut || !phrase) continue;
    map[*shortcut].push_back(makeCodeTable(*shortcut, *phrase, 0, false, {FromType::TEXT_REPLACEMENT}));
  }
  return map;
}

TextReplacementFile::Stamp TextReplacementFile::stamp() const {
  struct stat st{};
  if (::stat(path_.c_str(), &st) != 0) return {};
  // Times are joined into nanoseconds, so two saves within one second can still differ; device and
  // inode tell a file renamed into place from the old one.
  return {true,
          static_cast<unsigned long>(st.st_dev),
          static_cast<unsigned long>(st.st_ino),
          static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

std::optional<TextReplacementMap> TextReplacementFile::readIfChanged() {
  const Stamp now = stamp();
  if (last_ && *last_ == now) return std::nullopt;
  // Noted before the read: a broken file is reported once, and a file changed during the read gets
  // another stamp on the next call.
  last_ = now;
  if (!now.exists) return TextReplacementMap{};
  FileContents file = readWholeFile(path_);
  // The file can vanish between the stat and the read; that counts as absent too.
  if (file.status == FileContents::Status::Missing) return TextReplacementMap{};
  std::optional<PlistArray> list;
  if (file.status == FileContents::Status::Ok) {
    try {
      list = parsePlistArray(file.bytes);
    } catch (const std::exception&) {
    }
  }
  if (!list) {
    std::fprintf(stderr, "%s is no list of text replacements; the previous ones stay\n", path_.c_str());
    return std::nullopt;
  }
  return parseTextReplacements(*list);
}

}  // namespace zanvo
