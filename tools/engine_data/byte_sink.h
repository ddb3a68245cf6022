// Little-endian appends to a byte vector, for the data-file writers.
#ifndef ZANVO_TOOLS_ENGINE_DATA_BYTE_SINK_H_
#define ZANVO_TOOLS_ENGINE_DATA_BYTE_SINK_H_

#include <bit>
#include <cstdint>
#include <vector>

namespace zanvo {

class ByteSink {
 public:
  explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}

  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_BYTE_SINK_H_
