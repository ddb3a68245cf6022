// ResourceLocator: finds the read-only resources that ship with the programs
// (property lists, template databases, the decoder's data files).
//
// The resource folder is, first match wins:
//   1. the environment variable ZANVO_RESOURCES, when set and not empty;
//   2. the folder a host set with setResourceDir();
//   3. "resources" beside the running program, when that folder exists;
//   4. the build tree's "resources" folder.
//
// Thread-safety: every function may be called from any thread.
#ifndef ZANVO_ENGINE_UTILS_RESOURCE_LOCATOR_H_
#define ZANVO_ENGINE_UTILS_RESOURCE_LOCATOR_H_

#include <optional>
#include <string>
#include <string_view>

namespace zanvo {

class ResourceLocator {
 public:
  static constexpr const char* kEnvVariable = "ZANVO_RESOURCES";

  // The folder the resources are looked up in.
  static std::string resourceDir();
  // Sets the host's folder; an empty text clears it.
  static void setResourceDir(std::string dir);

  // The path of the regular file `name`.`type` (just `name` when `type` is
  // empty) in the resource folder, or none. `name` must be a plain file name:
  // one with a "/" or that is "." or ".." finds nothing.
  static std::optional<std::string> pathForResource(std::string_view name, std::string_view type);
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_RESOURCE_LOCATOR_H_
