// Whole-file reads, atomic replacement of files, and keeping files we cannot
// read out of harm's way.
//
// Thread-safety: stateless; callable from any thread.
#ifndef ZANVO_PLATFORM_FILE_IO_H_
#define ZANVO_PLATFORM_FILE_IO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

struct FileContents {
  enum class Status { Ok, Missing, Error };
  Status status = Status::Missing;
  std::vector<uint8_t> bytes;  // filled only when Ok
  std::string error;           // why, when Error
  int errorNumber = 0;         // the errno that said why, when Error
};

// Reads a regular file whole. Anything else (a folder, a FIFO, a device) is
// an Error without waiting or reading: EISDIR for a folder, EINVAL otherwise.
FileContents readWholeFile(const std::string& path);

// Renames `path` to `path` + ".bad-<UTC time>" (with "-<n>" added when that
// name is taken) so that a file we cannot read is kept for the user. Returns
// the new path, or "" when the rename failed. A name is taken and the file
// renamed in one step: processes that move files aside at once never
// replace each other's kept files.
std::string moveAside(const std::string& path);

// Renames `from` to `to` unless `to` exists, in one step, so that no other
// process can take the name in between (a dangling symbolic link counts as
// taken); false with errno set otherwise (EEXIST: the name is taken). Where
// the file system cannot refuse by itself, a new hard link does (it fails on
// a taken name), then the old name goes.
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Whether a file, folder or other item exists at `path` (a dangling symbolic
// link counts as missing).
bool pathExists(const std::string& path);

// Atomic replacement. The new content goes to a temporary file beside the
// target (".<name>.tmp<pid>.<n>"), which is flushed, renamed over the target
// and the folder flushed, so that a reader sees the old file or the new one,
// never a part of either. The replaced file's permissions are kept; a new
// file gets the usual ones (0666 less the umask). Temporary files that dead
// processes left beside the target are removed first. On failure the target
// is as it was, no temporary file stays, `error` (when given) says why and
// errno holds the cause (ENOSPC: the disk is full).
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// The same with the file's mode: `ownerOnly` makes it 0600 (an export of the
// user's own words, like the user dictionary's), replaced file or not.
enum class FileMode { keep, ownerOnly };
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileMode mode,
                         std::string* error = nullptr);
bool copyFileAtomically(const std::string& from, const std::string& to, std::string* error = nullptr);

// Removes the temporary files (and their journals) that writers that are
// gone left beside `target`: killed between creating a temporary file and
// renaming it. A file is kept while a process that started before its last
// write has the number in its name. Called before every new temporary file
// and, by the programs, at start.
void removeOrphanedTemporaries(const std::string& target);

// The two halves of copyFileAtomically, for a file that is changed between
// them: a flushed copy of `from` under a new temporary name beside `target`
// ("" on failure; nothing then stays), and the rename of that copy over
// `target`. A copy that is not renamed should be removed by its maker. On
// failure errno holds the cause, as above.
std::string temporaryCopyBeside(const std::string& from, const std::string& target,
                                std::string* error = nullptr);
bool renameOver(const std::string& temporary, const std::string& target, std::string* error = nullptr);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_FILE_IO_H_
