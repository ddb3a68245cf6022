// The one way a name that comes from a file, a setting or a record becomes a
// path: checked against the folder it is meant to stay in.
//
// Thread-safety: stateless; any thread. pathInside reads the file system
// (symbolic links are followed), so its answer holds for that moment only.
#ifndef ZANVO_PLATFORM_SAFE_PATH_H_
#define ZANVO_PLATFORM_SAFE_PATH_H_

#include <string>
#include <string_view>

namespace zanvo {

// True when `name` names something inside the folder it is joined to by its
// spelling alone: not empty, not absolute, no "." or ".." component, no NUL.
// For names the programs make themselves.
bool isPlainRelativeName(std::string_view name);

struct InsidePath {
  std::string path;   // the folder joined with the name, when accepted
  std::string error;  // why the name was refused (a short Chinese phrase), else empty
  explicit operator bool() const { return error.empty(); }
};

// `folder` joined with `name`, when `name` is a relative name that stays
// inside `folder`. Refused: the empty name, an absolute name, empty, "." or
// ".." parts, control characters (U+0000..U+001F, U+007F..U+009F), invalid
// UTF-8, a "/" unless `allowSubfolders`, and a name whose canonical target
// (symbolic links followed, missing parts taken as spelled) is not below the
// canonical `folder`.
InsidePath pathInside(const std::string& folder, std::string_view name, bool allowSubfolders);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_SAFE_PATH_H_
