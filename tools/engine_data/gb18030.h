// UTF-8 to GB18030, the encoding of the vocabulary's string area.
#ifndef ZANVO_TOOLS_ENGINE_DATA_GB18030_H_
#define ZANVO_TOOLS_ENGINE_DATA_GB18030_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace zanvo {

// The GB18030 bytes of `utf8`. Throws std::invalid_argument when the text is
// not valid UTF-8 (GB18030 encodes every Unicode character). Safe to call from
// any thread.
std::vector<uint8_t> encodeGB18030(std::string_view utf8);

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_GB18030_H_
