// UploadFolder: where one zanvo-cloudd keeps the uploads it is receiving,
// and how a starting server removes what killed servers left behind.
//
// Each server makes a folder of its own, "zanvo-uploads-XXXXXX", below the
// upload folder it is given, and holds an exclusive flock(2) on the file
// ".lock" inside for as long as it runs (the lock is taken before the file
// gets its name, so a ".lock" without a holder means a dead server). A
// starting server removes every such folder whose lock it can take; folders
// of live servers, on this machine or another sharing the folder, stay.
// Loose "zanvo-upload-*" files of servers from before these folders go
// when they have not changed for a day (an upload's slowest body takes
// about an hour).
//
// Thread-safety: one object, used by one thread; the cleaning is a free
// function.
#ifndef ZANVO_CLOUD_SERVER_UPLOAD_FOLDER_H_
#define ZANVO_CLOUD_SERVER_UPLOAD_FOLDER_H_

#include <string>

#include "cloud/cloud_error.h"

namespace zanvo {

class UploadFolder {
 public:
  // Makes and locks a folder below `parent`.
  static CloudResult<UploadFolder> make(const std::string& parent);
  UploadFolder(UploadFolder&& other) noexcept;
  UploadFolder& operator=(UploadFolder&&) = delete;
  // Removes the folder and what is in it.
  ~UploadFolder();

  const std::string& path() const { return path_; }

 private:
  UploadFolder(std::string path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::string path_;
  int lock_ = -1;
};

// Removes what dead servers left in `parent`; how many folders and files
// went.
int removeStaleUploads(const std::string& parent);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_UPLOAD_FOLDER_H_
