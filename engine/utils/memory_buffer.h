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
  virtual int64_t size() const = 0;
  // The byte at `offset`, signed (a stored 0xFF reads as -1).
  virtual int8_t byteAt(int64_t offset) const = 0;
  // Gives back what the buffer holds. Calling it again does nothing.
  virtual void close() = 0;
  // A new array holding a copy of the `length` bytes that begin at `offset`.
  virtual std::vector<uint8_t> getBytes(int64_t offset, int32_t length) const = 0;
  // The four bytes at `offset`, the first the lowest.
  virtual int32_t getInt(int64_t offset) const = 0;
  // The two bytes at `offset`, the first the low one.
  virtual int16_t getShort(int64_t offset) const = 0;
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

  int64_t size() const override { return size_; }
  int8_t byteAt(int64_t offset) const override;
  void close() override;
  std::vector<uint8_t> getBytes(int64_t offset, int32_t length) const override;
  int32_t getInt(int64_t offset) const override;
  int16_t getShort(int64_t offset) const override;

 private:
  const uint8_t* ptr_;
  int64_t size_;
  int32_t fd_;
};

// A buffer over a byte array, which it holds for its whole life. close() does
// nothing: reads keep working after it.
class HeapMemoryBuffer final : public MemoryBuffer {
 public:
  explicit HeapMemoryBuffer(std::vector<uint8_t> array);

  int64_t size() const override { return static_cast<int64_t>(array_.size()); }
  int8_t byteAt(int64_t offset) const override;
  void close() override {}
  std::vector<uint8_t> getBytes(int64_t offset, int32_t length) const override;
  int32_t getInt(int64_t offset) const override;
  int16_t getShort(int64_t offset) const override;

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
