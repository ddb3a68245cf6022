/*
 * Runs the mapped and the heap MemoryBuffer through the same reads, then through what sets them
 * apart. The parameterised fixture builds one buffer over ten fixed bytes, and its tests reach it
 * through the base-class pointer, so a read that differs between the kinds fails under one of the
 * two parameter names. The separate tests cover closing: a heap buffer still reads afterwards,
 * while a mapped one drops to size 0 and gives back its file descriptor.
 */
#include "engine/utils/memory_buffer.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using testing::ScratchDir;
using testing::writeFile;

// Counts the entries of /proc/self/fd, among them the descriptor that the iterator holds for the
// scan itself. That extra one is in every result, so compare two results with each other, not with
// a fixed number.
size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Gives the message of the exception that `call` throws, or a marker text when it returns
// normally. The exception's type is lost here; a test that needs it uses EXPECT_THROW.
std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Both kinds over the same ten bytes, so that every read runs on each.
class BufferKinds : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    bytes_ = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x80, 0x7F};
    if (GetParam()) {
      std::string path = dir_.file("ten.bin");
      writeFile(path, bytes_);
      buffer_ = mapFile(path);
    } else {
      buffer_ = std::make_unique<HeapMemoryBuffer>(bytes_);
    }
  }

  // Declared before buffer_ and so destroyed after it: the buffer is released while the folder
  // object still exists.
  ScratchDir dir_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<MemoryBuffer> buffer_;
};

TEST_P(BufferKinds, ReadsLittleEndianSignedValues) {
  EXPECT_EQ(buffer_->size(), 10);
  EXPECT_EQ(buffer_->getShort(0), 0x1234);
  EXPECT_EQ(buffer_->getShort(2), -1);
  // Bytes 2 to 5 are FF FF 00 01, and the lowest address holds the lowest byte, which gives
  // 0x0100FFFF.
  EXPECT_EQ(buffer_->getInt(2), static_cast<int32_t>(0x0100FFFF));
  EXPECT_EQ(buffer_->getInt(4), 256);
  EXPECT_EQ(buffer_->getInt(0), static_cast<int32_t>(0xFFFF1234));
  EXPECT_EQ(buffer_->byteAt(8), -128);
  EXPECT_EQ(buffer_->byteAt(9), 127);
  EXPECT_EQ(buffer_->getShort(8), 0x7F80);
}

TEST_P(BufferKinds, GetBytesCopiesRanges) {
  EXPECT_TRUE(buffer_->getBytes(3, 0).empty());
  // Offset 10 equals the size: an empty range may start at the end, though a one-byte read there
  // is refused.
  EXPECT_TRUE(buffer_->getBytes(10, 0).empty());
  EXPECT_EQ(buffer_->getBytes(0, 10), bytes_);
  EXPECT_EQ(buffer_->getBytes(8, 2), (std::vector<uint8_t>{0x80, 0x7F}));
}

TEST_P(BufferKinds, EveryReadOutsideIsRefusedWithOffsetAndSize) {
  struct Case {
    const char* read;
    int64_t offset;
    std::function<void(const MemoryBuffer&, int64_t)> call;
  };
  const int64_t huge = int64_t{1} << 32;  // its low 32 bits are 0
  std::vector<Case> cases;
  for (int64_t offset : {int64_t{-1}, int64_t{10}, huge, std::numeric_limits<int64_t>::max(),
                         std::numeric_limits<int64_t>::min()}) {
    cases.push_back({"byteAt", offset, [](const MemoryBuffer& b, int64_t o) { b.byteAt(o); }});
  }
  // Offset 9 is inside, but a short needs bytes 9 and 10. At the maximum, offset + 2 overflows, so
  // a bounds check must not rely on that sum.
  for (int64_t offset : {int64_t{-1}, int64_t{9}, huge, std::numeric_limits<int64_t>::max()}) {
    cases.push_back({"getShort", offset, [](const MemoryBuffer& b, int64_t o) { b.getShort(o); }});
  }
  for (int64_t offset : {int64_t{-2}, int64_t{7}, huge, std::numeric_limits<int64_t>::max() - 1}) {
    cases.push_back({"getInt", offset, [](const MemoryBuffer& b, int64_t o) { b.getInt(o); }});
  }
  // With length 3, offset 8 needs bytes 8 to 10 and misses by one; 11 is past the end before any
  // length is added.
  for (int64_t offset : {int64_t{-1}, int64_t{8}, int64_t{11}, huge, std::numeric_limits<int64_t>::max()}) {
    cases.push_back({"getBytes", offset, [](const MemoryBuffer& b, int64_t o) { b.getBytes(o, 3); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.read) + " at " + std::to_string(c.offset));
    try {
      c.call(*buffer_, c.offset);
      ADD_FAILURE() << "read was not refused";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "Offset: " + std::to_string(c.offset) + ", Size: 10");
    }
  }
  // The buffer stays usable.
  EXPECT_EQ(buffer_->byteAt(9), 127);
}

TEST_P(BufferKinds, NegativeLengthIsAnInvalidArgument) {
  EXPECT_THROW(buffer_->getBytes(0, -1), std::invalid_argument);
  // Offset 100 is outside as well, yet the negative length decides the exception type, so it has
  // to be checked before the range.
  EXPECT_THROW(buffer_->getBytes(100, -1), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(MappedAndHeap, BufferKinds, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "Heap"; });

TEST(HeapMemoryBuffer, FourByteEdgesAndReadsAfterClose) {
  HeapMemoryBuffer buffer({1, 2, 3, 4});
  EXPECT_EQ(buffer.getInt(0), 0x04030201);
  EXPECT_THROW(buffer.getInt(1), std::out_of_range);
  EXPECT_THROW(buffer.getShort(3), std::out_of_range);
  EXPECT_EQ(buffer.getBytes(2, 2), (std::vector<uint8_t>{3, 4}));
  EXPECT_THROW(buffer.getBytes(2, 3), std::out_of_range);
  buffer.close();
  buffer.close();
  EXPECT_EQ(buffer.getInt(0), 0x04030201);
}

TEST(HeapMemoryBuffer, EmptyArrayRefusesEveryRead) {
  HeapMemoryBuffer buffer({});
  EXPECT_EQ(buffer.size(), 0);
  EXPECT_THROW(buffer.byteAt(0), std::out_of_range);
  EXPECT_TRUE(buffer.getBytes(0, 0).empty());
}

TEST(NativeMemoryBuffer, CloseIsIdempotentAndLaterReadsAreRefused) {
  ScratchDir dir;
  std::string path = dir.file("data.bin");
  writeFile(path, std::string("abcdef"));
  size_t before = openDescriptors();
  std::unique_ptr<MemoryBuffer> buffer = mapFile(path);
  // An open mapping accounts for exactly one descriptor, which close() must return without waiting
  // for the destructor.
  EXPECT_EQ(openDescriptors(), before + 1);
  buffer->close();
  EXPECT_EQ(openDescriptors(), before);
  buffer->close();
  EXPECT_EQ(buffer->size(), 0);
  EXPECT_THROW(buffer->byteAt(0), std::out_of_range);
  EXPECT_THROW(buffer->getInt(0), std::out_of_range);
}

TEST(NativeMemoryBuffer, DestructionGivesTheDescriptorBack) {
  ScratchDir dir;
  std::string path = dir.file("data.bin");
  writeFile(path, std::string("abcdef"));
  size_t before = openDescriptors();
  mapFile(path).reset();
  EXPECT_EQ(openDescriptors(), before);
}

TEST(MapFile, TwoMapsOfOneFileAreIndependent) {
  ScratchDir dir;
  std::string path = dir.file("data.bin");
  writeFile(path, std::string("0123456789"));
  std::unique_ptr<MemoryBuffer> first = mapFile(path);
  std::unique_ptr<MemoryBuffer> second = mapFile(path);
  first->close();
  EXPECT_EQ(second->size(), 10);
  EXPECT_EQ(second->byteAt(9), '9');
  EXPECT_EQ(errorText([&] { second->byteAt(10); }), "Offset: 10, Size: 10");
}

TEST(MapFile, FailuresNameThePathAndLeaveNoDescriptorOpen) {
  ScratchDir dir;
  std::string missing = dir.file("missing.bin");
  std::string empty = dir.file("empty.bin");
  writeFile(empty, std::string());
  size_t before = openDescriptors();

  EXPECT_EQ(errorText([&] { mapFile(missing); }), "Failed to open file: " + missing + ", errno: 2");
  // The system refuses a mapping of length 0.
  EXPECT_EQ(errorText([&] { mapFile(empty); }),
            "Failed to mmap file: " + empty + ", errno: " + std::to_string(EINVAL));
  // A folder opens and stats but cannot be mapped.
  std::string folder = dir.path().string();
  // A search from position 0 backwards can match only at the start, so this is a prefix test that
  // leaves the errno value open.
  EXPECT_EQ(errorText([&] { mapFile(folder); }).rfind("Failed to mmap file: " + folder + ", errno: ", 0), 0u);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_THROW(mapFile(missing), std::runtime_error);
}

}  // namespace
}  // namespace zanvo
