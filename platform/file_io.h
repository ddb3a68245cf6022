// Whole-file reads, and keeping files we cannot read out of harm's way.
//
// Thread-safety: stateless; callable from any thread.
#ifndef ZANVO_PLATFORM_FILE_IO_H_
#define ZANVO_PLATFORM_FILE_IO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zanvo {

struct FileContents {
  enum class Status { Ok, Missing, Error };
  Status status = Status::Missing;
  std::vector<uint8_t> bytes;  // filled only when Ok
  std::string error;           // why, when Error
};

FileContents readWholeFile(const std::string& path);

// Renames `path` to `path` + ".bad-<UTC time>" (with "-<n>" added when that
// name is taken) so that a file we cannot read is kept for the user. Returns
// the new path, or "" when the rename failed. A name is taken and the file
// renamed in one step: processes that move files aside at once never
// replace each other's kept files.
std::string moveAside(const std::string& path);

// Whether a file, folder or other item exists at `path` (a dangling symbolic
// link counts as missing).
bool pathExists(const std::string& path);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_FILE_IO_H_
