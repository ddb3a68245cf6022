// ResourceLocator: finds the read-only files that ship with the programs: the
// resources (property lists, template databases, the decoder's data files,
// sounds) and the documentation.
//
// An installation is laid out as
//   <prefix>/lib/zanvo/         the programs and this library (libZanvoPlist.so)
//   <prefix>/share/zanvo/       the resources
//   <prefix>/share/doc/zanvo/   the documentation
// and a build tree mirrors it: build/lib/zanvo/ holds the shared libraries and
// a link to the settings program, build/share/zanvo links to build/resources
// and build/share/doc/zanvo/ to the documents of the source tree. The folders
// are found from this library's own place: a program uses the files of its
// own installation or build, and no path is compiled in.
//
// The resource folder is, first match wins:
//   1. the environment variable ZANVO_RESOURCES, when set and not empty;
//   2. the folder a host set with setResourceDir();
//   3. <prefix>/share/zanvo of this library's installation, whether it exists
//      or not (haveResources() says which).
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
  // A file every resource folder holds; without it the folder is missing or
  // not a whole one.
  static constexpr const char* kMarkerFile = "Info.plist";

  // The folder the resources are looked up in.
  static std::string resourceDir();
  // Sets the host's folder; an empty text clears it.
  static void setResourceDir(std::string dir);
  // Whether the resource folder holds the marker file.
  static bool haveResources();

  // The installation's folder of programs and libraries (<prefix>/lib/zanvo),
  // empty when this library's place is unknown.
  static std::string programDir();
  // The installation's documentation folder (<prefix>/share/doc/zanvo).
  static std::string documentDir();

  // The path of the regular file `name`.`type` (just `name` when `type` is
  // empty) in the resource folder, or none. `name` must be a plain file name:
  // one with a "/" or that is "." or ".." finds nothing.
  static std::optional<std::string> pathForResource(std::string_view name, std::string_view type);
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_RESOURCE_LOCATOR_H_
