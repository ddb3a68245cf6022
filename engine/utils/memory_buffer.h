// MemoryBuffer: a read-only, random-access source of bytes with little-endian
// reads, over a memory-mapped file (NativeMemoryBuffer, made by mapFile) or a
// byte array (HeapMemoryBuffer). The engine's data readers sit on it.
//
// Offsets and the size are signed 64-bit byte counts from the start of the
// buffer; multi-byte values are little-endian and come back signed.
//
// Every read is checked, on both kinds and for every width: a read that does
// not lie wholly inside 0 .. size - 1 throws std::out_of_range with the text
// "Offset: <offset>, Size: <size>" and changes nothing. A negative length to
// getBytes throws std::invalid_argument before any byte is read. The data files
// come from disk and may be truncated or corrupt, so no read may leave the
// buffer.
//
// Thread-safety: a buffer does not change after construction; any number of
// threads may read it at once without locking. close() must not overlap a read.
#ifndef ZANVO_ENGINE_UTILS_MEMORY_BUFFER_H_
#define ZANVO_ENGINE_UTILS_MEMORY_BUFFER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zanvo {

class MemoryBuffer {
 public:
  virtual ~MemoryBuffer() = default;

  // The number of readable bytes.
  int64_t size() const { return size_; }
  // The byte at `offset`, signed (a stored 0xFF reads as -1).
  int8_t byteAt(int64_t offset) const {
    checkRange(offset, 1);
    return static_cast<int8_t>(bytes_[offset]);
  }
  // Gives back what the buffer holds. Calling it again does nothing.
  virtual void close() = 0;
  // A new array holding a copy of the `length` bytes that begin at `offset`.
  std::vector<uint8_t> getBytes(int64_t offset, int32_t length) const;
  // The four bytes at `offset`, the first the lowest.
  int32_t getInt(int64_t offset) const {
    checkRange(offset, 4);
    const uint8_t* p = bytes_ + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  // The two bytes at `offset`, the first the low one.
  int16_t getShort(int64_t offset) const {
    checkRange(offset, 2);
    const uint8_t* p = bytes_ + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
  }

 protected:
  // The reads are inline and not virtual: the language model and the pinyin
  // trie make millions of them per second. Subclasses keep these two in step
  // with what they hold.
  const uint8_t* bytes_ = nullptr;
  int64_t size_ = 0;

 private:
  [[noreturn]] void throwOutOfRange(int64_t offset) const;
  // Refuses unless [offset, offset + width) lies inside [0, size). Written so
  // that no sum can overflow.
  void checkRange(int64_t offset, int64_t width) const {
    if (offset < 0 || width > size_ || offset > size_ - width) [[unlikely]]
      throwOutOfRange(offset);
  }
};

// A buffer over a read-only mapping. It owns the mapping and the descriptor;
// close() (or destruction) unmaps, then closes the descriptor. After close()
// the buffer has size 0, so every later read is refused.
class NativeMemoryBuffer final : public MemoryBuffer {
 public:
  // Takes `ptr`, `size` and `fd` as they are; `fd` < 0 means no descriptor.
  NativeMemoryBuffer(const void* ptr, int64_t size, int32_t fd);
  ~NativeMemoryBuffer() override;
  NativeMemoryBuffer(const NativeMemoryBuffer&) = delete;
  NativeMemoryBuffer& operator=(const NativeMemoryBuffer&) = delete;

  void close() override;

 private:
  int32_t fd_;
};

// A buffer over a byte array, which it holds for its whole life. close() does
// nothing: reads keep working after it.
class HeapMemoryBuffer final : public MemoryBuffer {
 public:
  explicit HeapMemoryBuffer(std::vector<uint8_t> array);
  HeapMemoryBuffer(const HeapMemoryBuffer&) = delete;
  HeapMemoryBuffer& operator=(const HeapMemoryBuffer&) = delete;

  void close() override {}

 private:
  std::vector<uint8_t> array_;
};

// Maps the whole file at `path` read-only and private, advises sequential
// access and returns a NativeMemoryBuffer that keeps the descriptor open.
// Throws std::runtime_error "Failed to open file: <path>, errno: <n>" (or
// "Failed to stat file: ..." / "Failed to mmap file: ..."); an empty file
// cannot be mapped. No descriptor stays open after a failure.
std::unique_ptr<MemoryBuffer> mapFile(const std::string& path);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_MEMORY_BUFFER_H_
