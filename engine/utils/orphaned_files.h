// Temporary files that a writer names after its process id and renames into
// place when done; a writer killed in between leaves its file behind.
//
// Thread-safety: stateless; callable from any thread.
#ifndef ZANVO_ENGINE_UTILS_ORPHANED_FILES_H_
#define ZANVO_ENGINE_UTILS_ORPHANED_FILES_H_

#include <filesystem>
#include <string_view>

namespace zanvo {

// Removes the files of `folder` named `prefix`, a process id, then anything,
// whose process is gone. Those of this process and of running ones may be in
// use and stay.
void removeOrphanedFiles(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_ORPHANED_FILES_H_
