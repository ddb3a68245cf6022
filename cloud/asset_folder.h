// AssetFolder: files named by the SHA-256 of their contents, in subfolders
// by their first two hex digits (<root>/ab/ab12…). A file enters through a
// staging file in <root>/tmp/ that is hashed as it is written, made
// read-only, synced and renamed into place, so a file under its name is
// always whole; one that no longer matches its name counts as unavailable.
// The embedded store keeps its assets this way and the server's client its
// cache of downloaded ones.
//
// Thread-safety: any thread; several processes may share a folder (a
// staging file carries its process id, and only those of dead processes
// are swept).
#ifndef ZANVO_CLOUD_ASSET_FOLDER_H_
#define ZANVO_CLOUD_ASSET_FOLDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud_error.h"

namespace zanvo {

class Sha256;

class AssetFolder {
 public:
  // Called with the bytes done so far.
  using Progress = std::function<void(int64_t bytes)>;

  struct FileId {
    std::string id;
    int64_t size = 0;
  };
  // The id and size of any file.
  static CloudResult<FileId> hashFile(const std::string& path);

  struct Staged {
    std::string tempPath;
    std::string id;
    int64_t size = 0;
  };

  // Receives a file piece by piece (a download) into a staging file.
  class Writer {
   public:
    ~Writer();  // removes the staging file unless finish() succeeded
    bool append(const char* data, size_t size);
    // After a failed append: why it failed (DiskFull on a full disk).
    bool failed() const { return failed_; }
    CloudResult<Staged> finish();

   private:
    friend class AssetFolder;
    Writer(int fd, std::string path, bool durable);
    int fd_;
    std::string path_;
    bool durable_;
    bool failed_ = false;
    int error_ = 0;  // the errno of the failed write
    bool finished_ = false;
    int64_t size_ = 0;
    std::unique_ptr<Sha256> hash_;
  };

  // `durable`: sync files and folders so that a power loss keeps them.
  AssetFolder(std::string root, bool durable);

  const std::string& root() const { return root_; }
  std::string pathOf(const std::string& id) const;

  // Copies `source` into a staging file. AssetTooLarge (before copying) when
  // it holds more than `maxBytes`; AssetUnavailable when it cannot be read;
  // DiskFull when the copy finds no room.
  CloudResult<Staged> stage(const std::string& source, int64_t maxBytes, const Progress& progress) const;
  CloudResult<std::unique_ptr<Writer>> newWriter() const;
  // Moves a staged file to its name, replacing a file that is there.
  CloudStatus commit(const Staged& staged) const;
  static void discard(const Staged& staged);

  // Reads the file of `id` whole and checks its size and hash.
  CloudStatus verify(const std::string& id, int64_t size, const Progress& progress) const;
  bool exists(const std::string& id) const;
  void remove(const std::string& id) const;
  // Every id that has a file.
  std::vector<std::string> ids() const;
  // Removes staging files of processes that no longer run.
  void sweepStaging() const;

 private:
  std::string root_;
  bool durable_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_ASSET_FOLDER_H_
