// PlistTool: reads property lists (XML and binary) into PlistValue trees and
// writes them back as XML property lists. The implementation sits on libplist.
//
// The path and bundle reads absorb every error and answer an empty map or
// list; the FromData reads let errors reach the caller. Writes raise
// std::invalid_argument("Cannot convert object to plist") for a root without a
// property-list form and std::runtime_error when serialization fails. A tree
// nested more than 512 levels deep reads as no property list, and so does a
// binary one with a NUL inside a key or text (libplist cannot hand it over).
//
// Thread-safety: stateless; instances may be used from any thread.
#ifndef ZANVO_ENGINE_UTILS_PLIST_TOOL_H_
#define ZANVO_ENGINE_UTILS_PLIST_TOOL_H_

#include <memory>
#include <optional>
#include <string>

#include "engine/utils/plist_value.h"

namespace zanvo {

class PlistTool {
 public:
  virtual ~PlistTool() = default;

  // Accepts an opaque host context; the implementation ignores it.
  virtual void initContext(const void* context) = 0;
  virtual PlistArray readPlistArray(const std::string& path) = 0;
  // `name` with or without ".plist", looked up in the resource folder.
  virtual PlistArray readPlistArrayFromBundle(const std::string& name) = 0;
  virtual PlistArray readPlistArrayFromData(const PlistBytes& data) = 0;
  virtual PlistDict readPlistDict(const std::string& path) = 0;
  virtual PlistDict readPlistDictFromBundle(const std::string& name) = 0;
  virtual PlistDict readPlistDictFromData(const PlistBytes& data) = 0;
  // Writes atomically: a temporary file in the same folder, flushed to disk,
  // then renamed over the old file (and the folder flushed). Returns false,
  // with errno saying why, when the file could not be written; the old file
  // then stays whole.
  // Temporary files of the same file that a killed or crashed writer left
  // are removed first.
  virtual bool writePlist(const std::string& path, const PlistValue& obj) = 0;
  virtual PlistBytes writePlistToData(const PlistValue& obj) = 0;
};

// The file names of property lists the engine knows.
struct PlistNames {
  static constexpr const char* kPy2hz = "py2hz.plist";
  static constexpr const char* kPy2hzFull = "py2hz_fullsize.plist";
  static constexpr const char* kPunc = "punc.plist";
  static constexpr const char* kRecentPunc = "recent_punc.plist";
  static constexpr const char* kRecentEmoji = "recent_emoji.plist";
  static constexpr const char* kJt2hx = "jt2hx.plist";
};

// A new tool on every call.
std::unique_ptr<PlistTool> getPlistTool();

// The dictionary (list) at the root of `data` (XML or binary), or none when
// the bytes hold no property list or its root is of another kind. Unlike the
// tool's reads, these tell an empty dictionary (list) from none at all.
std::optional<PlistDict> parsePlistDict(const PlistBytes& data);
std::optional<PlistArray> parsePlistArray(const PlistBytes& data);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_PLIST_TOOL_H_
