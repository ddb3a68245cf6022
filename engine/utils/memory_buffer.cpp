/*
 * Gives access to read-only bytes from a mapped file or an array in memory. mapFile opens,
 * measures and maps the file, then hands mapping and descriptor to a NativeMemoryBuffer, whose
 * close() releases both. Each kind sets the base class's pointer and size, which the checked reads
 * rely on.
 */
#include "engine/utils/memory_buffer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanvo {
void MemoryBuffer::throwOutOfRange(int64_t offset) const {
  throw std::out_of_range("Offset: " + std::to_string(offset) + ", Size: " + std::to_string(size_));
}

std::vector<uint8_t> MemoryBuffer::getBytes(int64_t offset, int32_t length) const {
  // Must come first: checkRange would let offset 0 with length -1 through.
  if (length < 0) throw std::invalid_argument("");
  checkRange(offset, length);
  // The offset has been checked even so: with length 0, offset size_ passes and size_ + 1 throws.
  if (length == 0) return {};
  return std::vector<uint8_t>(bytes_ + offset, bytes_ + offset + length);
}

NativeMemoryBuffer::NativeMemoryBuffer(const void* ptr, int64_t size, int32_t fd) : fd_(fd) {
  bytes_ = static_cast<const uint8_t*>(ptr);
  size_ = size;
}

NativeMemoryBuffer::~NativeMemoryBuffer() { close(); }

void NativeMemoryBuffer::close() {
  if (bytes_ != nullptr) ::munmap(const_cast<uint8_t*>(bytes_), static_cast<size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
  // Cleared so that the destructor, after an explicit close(), does not release anything twice.
  bytes_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

HeapMemoryBuffer::HeapMemoryBuffer(std::vector<uint8_t> array) : array_(std::move(array)) {
  // Read from the member, because the parameter has been moved from.
  bytes_ = array_.data();
  size_ = static_cast<int64_t>(array_.size());
}

std::unique_ptr<MemoryBuffer> mapFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd == -1) {
    throw std::runtime_error("Failed to open file: " + path + ", errno: " + std::to_string(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) == -1) {
    // Saved before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    throw std::runtime_error("Failed to stat file: " + path + ", errno: " + std::to_string(err));
  }
  void* ptr = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (ptr == MAP_FAILED) {
    int err = errno;
    ::close(fd);
    throw std::runtime_error("Failed to mmap file: " + path + ", errno: " + std::to_string(err));
  }
  ::madvise(ptr, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
  // Nothing owns the mapping or descriptor until the buffer exists, so a failed allocation must
  // release them here.
  try {
    return std::make_unique<NativeMemoryBuffer>(ptr, static_cast<int64_t>(st.st_size), fd);
  } catch (...) {
    ::munmap(ptr, static_cast<size_t>(st.st_size));
    ::close(fd);
    throw;
  }
}

}  // namespace zanvo
