// Helpers for tests of the data-file readers (Vocab, PinyinDAT, BinLM), which
// are built from a MemoryBuffer.
#ifndef ZANVO_ENGINE_TESTING_DATA_READER_H_
#define ZANVO_ENGINE_TESTING_DATA_READER_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/utils/memory_buffer.h"

namespace zanvo::testing {

// A reader over a file image held in memory.
template <typename Reader>
Reader readerOver(std::vector<uint8_t> bytes) {
  return Reader(std::make_shared<HeapMemoryBuffer>(std::move(bytes)));
}

// The message of the std::invalid_argument that building a reader over
// `bytes` raises, or "<built>" when the reader is built.
template <typename Reader>
std::string readerError(std::vector<uint8_t> bytes) {
  try {
    readerOver<Reader>(std::move(bytes));
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "<built>";
}

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_DATA_READER_H_
