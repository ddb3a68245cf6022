// The user's data folder, where the engine keeps user.db and think.db and
// finds the databases that the settings program writes. It is the user's
// XDG data folder:
//   $XDG_DATA_HOME, else $HOME/.local/share, else the account's home folder
//   + "/.local/share" (values that are not absolute paths are ignored), with
//   "/ZanvoMac3/" appended.
// A host or a test may replace the lookup of the base folder.
//
// Thread-safety: every function may be called from any thread.
#ifndef ZANVO_ENGINE_DATABASE_DATA_FOLDER_H_
#define ZANVO_ENGINE_DATABASE_DATA_FOLDER_H_

#include <functional>
#include <optional>
#include <string>

namespace zanvo {

// The text of the error raised when no base folder can be found.
inline constexpr const char* kNoApplicationSupportError =
    "Cannot find Application Support directory";

using ApplicationSupportLookup = std::function<std::optional<std::string>()>;

// The base folder (without "/ZanvoMac3/"), or none.
std::optional<std::string> applicationSupportDirectory();

// Replaces the lookup of the base folder; an empty function restores the
// environment lookup above.
void setApplicationSupportLookup(ApplicationSupportLookup lookup);

// The base folder + "/ZanvoMac3/". Throws std::runtime_error with
// kNoApplicationSupportError when there is no base folder.
std::string zanvoDataFolder();

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_DATA_FOLDER_H_
