#include "engine/utils/memory_buffer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanvo {
namespace {

[[noreturn]] void throwOutOfRange(int64_t offset, int64_t size) {
  throw std::out_of_range("Offset: " + std::to_string(offset) + ", Size: " + std::to_string(size));
}

// Refuses unless [offset, offset + width) lies inside [0, size). Written so
// that no sum can overflow.
void checkRange(int64_t offset, int64_t width, int64_t size) {
  if (offset < 0 || width > size || offset > size - width) throwOutOfRange(offset, size);
}

void checkLength(int32_t length) {
  if (length < 0) throw std::invalid_argument("");
}

int32_t littleInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t littleShort(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

NativeMemoryBuffer::NativeMemoryBuffer(const void* ptr, int64_t size, int32_t fd)
    : ptr_(static_cast<const uint8_t*>(ptr)), size_(size), fd_(fd) {}

NativeMemoryBuffer::~NativeMemoryBuffer() { close(); }

void NativeMemoryBuffer::close() {
  if (ptr_ != nullptr) ::munmap(const_cast<uint8_t*>(ptr_), static_cast<size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
  ptr_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

int8_t NativeMemoryBuffer::byteAt(int64_t offset) const {
  checkRange(offset, 1, size_);
  return static_cast<int8_t>(ptr_[offset]);
}

std::vector<uint8_t> NativeMemoryBuffer::getBytes(int64_t offset, int32_t length) const {
  checkLength(length);
  checkRange(offset, length, size_);
  if (length == 0) return {};
  return std::vector<uint8_t>(ptr_ + offset, ptr_ + offset + length);
}

int32_t NativeMemoryBuffer::getInt(int64_t offset) const {
  checkRange(offset, 4, size_);
  return littleInt(ptr_ + offset);
}

int16_t NativeMemoryBuffer::getShort(int64_t offset) const {
  checkRange(offset, 2, size_);
  return littleShort(ptr_ + offset);
}

HeapMemoryBuffer::HeapMemoryBuffer(std::vector<uint8_t> array) : array_(std::move(array)) {}

int8_t HeapMemoryBuffer::byteAt(int64_t offset) const {
  checkRange(offset, 1, size());
  return static_cast<int8_t>(array_[static_cast<size_t>(offset)]);
}

std::vector<uint8_t> HeapMemoryBuffer::getBytes(int64_t offset, int32_t length) const {
  checkLength(length);
  checkRange(offset, length, size());
  auto begin = array_.begin() + offset;
  return std::vector<uint8_t>(begin, begin + length);
}

int32_t HeapMemoryBuffer::getInt(int64_t offset) const {
  checkRange(offset, 4, size());
  return littleInt(array_.data() + offset);
}

int16_t HeapMemoryBuffer::getShort(int64_t offset) const {
  checkRange(offset, 2, size());
  return littleShort(array_.data() + offset);
}

std::unique_ptr<MemoryBuffer> mapFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd == -1) {
    throw std::runtime_error("Failed to open file: " + path + ", errno: " + std::to_string(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) == -1) {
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
  try {
    return std::make_unique<NativeMemoryBuffer>(ptr, static_cast<int64_t>(st.st_size), fd);
  } catch (...) {
    ::munmap(ptr, static_cast<size_t>(st.st_size));
    ::close(fd);
    throw;
  }
}

}  // namespace zanvo
