#include "cloud/asset_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cloud/cloud_rules.h"
#include "cloud/crypto.h"

namespace zanvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 256 * 1024;

CloudError unavailable(std::string message) { return CloudError(CloudErrorCode::AssetUnavailable, std::move(message)); }

// A write that failed with `error`: a full disk is said as such.
CloudError writeFailed(const std::string& what, int error) {
  return CloudError(writeErrorCode(error, CloudErrorCode::AssetUnavailable), what + ": " + std::strerror(error));
}

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads `fd` to its end, a piece at a time; `each` may stop with an error.
CloudStatus readPieces(int fd, const std::string& what, const std::function<CloudStatus(const char*, size_t)>& each) {
  std::string buffer(kChunk, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unavailable("cannot read " + what + ": " + std::strerror(errno));
    }
    if (n == 0) return {};
    if (auto status = each(buffer.data(), static_cast<size_t>(n)); !status) return status;
  }
}

}  // namespace

AssetFolder::Writer::Writer(int fd, std::string path, bool durable)
    : fd_(fd), path_(std::move(path)), durable_(durable), hash_(std::make_unique<Sha256>()) {}

AssetFolder::Writer::~Writer() {
  if (fd_ >= 0) ::close(fd_);
  if (!finished_) ::unlink(path_.c_str());
}

bool AssetFolder::Writer::append(const char* data, size_t size) {
  if (failed_) return false;
  if (!writeAll(fd_, data, size)) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  hash_->update(data, size);
  size_ += static_cast<int64_t>(size);
  return true;
}

CloudResult<AssetFolder::Staged> AssetFolder::Writer::finish() {
  if (failed_) return writeFailed("cannot write " + path_, error_);
  if ((durable_ && ::fsync(fd_) != 0) || ::fchmod(fd_, 0444) != 0 || ::close(fd_) != 0) {
    const int error = errno;
    fd_ = -1;
    return writeFailed("cannot write " + path_, error);
  }
  fd_ = -1;
  finished_ = true;
  return Staged{path_, hash_->hexDigest(), size_};
}

AssetFolder::AssetFolder(std::string root, bool durable) : root_(std::move(root)), durable_(durable) {}

std::string AssetFolder::pathOf(const std::string& id) const { return root_ + "/" + id.substr(0, 2) + "/" + id; }

CloudResult<std::unique_ptr<AssetFolder::Writer>> AssetFolder::newWriter() const {
  static std::atomic<uint64_t> counter{0};
  const std::string folder = root_ + "/tmp";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + randomHex(4);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return writeFailed("cannot create " + path, errno);
  return std::unique_ptr<Writer>(new Writer(fd, std::move(path), durable_));
}

CloudResult<AssetFolder::Staged> AssetFolder::stage(const std::string& source, int64_t maxBytes,
                                                    const Progress& progress) const {
  Fd in;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return unavailable("cannot read " + source + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return unavailable(source + " is not a regular file");
  if (info.st_size > maxBytes)
    return CloudError(CloudErrorCode::AssetTooLarge,
                      source + " holds " + std::to_string(info.st_size) + " bytes; the limit is " + std::to_string(maxBytes));
  auto writer = newWriter();
  if (!writer) return writer.error();
  int64_t done = 0;
  auto copied = readPieces(in.fd, source, [&](const char* data, size_t size) -> CloudStatus {
    done += static_cast<int64_t>(size);
    // The file may grow while we copy it.
    if (done > maxBytes)
      return CloudError(CloudErrorCode::AssetTooLarge, source + " grew beyond " + std::to_string(maxBytes) + " bytes");
    if (!(*writer)->append(data, size)) return (*writer)->finish().error();
    if (progress) progress(done);
    return {};
  });
  if (!copied) return copied.error();
  return (*writer)->finish();
}

CloudStatus AssetFolder::commit(const Staged& staged) const {
  const std::string target = pathOf(staged.id);
  const std::string folder = target.substr(0, target.rfind('/'));
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Replacing an existing file of the same name changes nothing for its
  // readers and mends one that was damaged.
  if (::rename(staged.tempPath.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(staged.tempPath.c_str());
    return writeFailed("cannot place asset " + staged.id, error);
  }
  if (durable_) syncFolder(folder);
  return {};
}

void AssetFolder::discard(const Staged& staged) { ::unlink(staged.tempPath.c_str()); }

CloudStatus AssetFolder::verify(const std::string& id, int64_t size, const Progress& progress) const {
  if (!isAssetId(id)) return unavailable("not an asset id");
  const std::string path = pathOf(id);
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return unavailable("asset " + id + " is missing");
  Sha256 hash;
  int64_t done = 0;
  auto read = readPieces(in.fd, "asset " + id, [&](const char* data, size_t size) -> CloudStatus {
    hash.update(data, size);
    done += static_cast<int64_t>(size);
    if (progress) progress(done);
    return {};
  });
  if (!read) return read;
  if ((size >= 0 && done != size) || hash.hexDigest() != id) return unavailable("asset " + id + " is damaged");
  return {};
}

CloudResult<AssetFolder::FileId> AssetFolder::hashFile(const std::string& path) {
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return unavailable("cannot read " + path + ": " + std::strerror(errno));
  Sha256 hash;
  FileId file;
  auto read = readPieces(in.fd, path, [&](const char* data, size_t size) -> CloudStatus {
    hash.update(data, size);
    file.size += static_cast<int64_t>(size);
    return {};
  });
  if (!read) return read.error();
  file.id = hash.hexDigest();
  return file;
}

bool AssetFolder::exists(const std::string& id) const {
  struct stat info {};
  return ::stat(pathOf(id).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void AssetFolder::remove(const std::string& id) const {
  if (isAssetId(id)) ::unlink(pathOf(id).c_str());
}

std::vector<std::string> AssetFolder::ids() const {
  std::vector<std::string> result;
  std::error_code ec;
  for (fs::directory_iterator sub(root_, ec), end; !ec && sub != end; sub.increment(ec)) {
    const std::string name = sub->path().filename().string();
    if (name.size() != 2 || !sub->is_directory()) continue;
    std::error_code inner;
    for (fs::directory_iterator file(sub->path(), inner); !inner && file != end; file.increment(inner)) {
      std::string id = file->path().filename().string();
      if (isAssetId(id) && id.compare(0, 2, name) == 0) result.push_back(std::move(id));
    }
  }
  return result;
}

void AssetFolder::sweepStaging() const {
  std::error_code ec;
  for (fs::directory_iterator file(root_ + "/tmp", ec), end; !ec && file != end; file.increment(ec)) {
    const std::string name = file->path().filename().string();
    const long pid = std::strtol(name.c_str(), nullptr, 10);
    if (pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(file->path().c_str());
  }
}

}  // namespace zanvo
