// Writing a finished data file.
#ifndef ZANVO_TOOLS_ENGINE_DATA_DATA_FILE_H_
#define ZANVO_TOOLS_ENGINE_DATA_DATA_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zanvo {

// Writes `bytes` to `path` through a temporary file beside it and a rename, so
// that a failed build never leaves a half-written file under the real name.
// Throws std::runtime_error "Cannot write <path>".
void writeDataFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_DATA_FILE_H_
