// Helpers for tests that touch the file system.
#ifndef ZANVO_ENGINE_TESTING_TEST_ENV_H_
#define ZANVO_ENGINE_TESTING_TEST_ENV_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::testing {

// A fresh, empty folder for one test, removed when the object dies (a
// removal that fails, as when a file appears in it meanwhile, is reported on
// stderr). It lies below $ZANVO_TEST_TMPDIR (set by CTest) or the system's
// temporary folder.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as a string.
  std::string file(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The source tree's path for a file checked in beside the code.
std::filesystem::path sourcePath(std::string_view relative);

void writeFile(const std::filesystem::path& path, std::string_view bytes);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string readFile(const std::filesystem::path& path);

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_TEST_ENV_H_
