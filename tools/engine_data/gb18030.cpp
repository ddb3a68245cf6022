/*
 * Converts UTF-8 text to GB18030 through iconv, with a converter opened and closed inside each
 * call, so calls share no conversion state.
 */
#include "tools/engine_data/gb18030.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#include <iconv.h>

namespace zanvo {

std::vector<uint8_t> encodeGB18030(std::string_view utf8) {
  if (utf8.empty()) return {};
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("GB18030 encoder unavailable, errno: " + std::to_string(errno));
  }
  // A character takes at most four bytes in GB18030 and at least one in UTF-8.
  std::vector<uint8_t> out(utf8.size() * 4 + 4);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  // A null input makes iconv write out whatever it still holds. This runs only after success, so
  // it cannot hide an earlier error.
  if (result != static_cast<size_t>(-1)) result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) {
    throw std::invalid_argument("Not valid UTF-8: \"" + std::string(utf8) + "\"");
  }
  // outLeft is the unused tail: "你" is 3 bytes, gets a buffer of 16, leaves 14 and returns 2.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace zanvo
