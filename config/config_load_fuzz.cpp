// libFuzzer target of the configuration loader: any bytes in "config.plist",
// "silence.plist" or "PunctuationMapping.plist" (the first byte picks which,
// the others hold a valid file or none) load without a crash, and the save
// that follows writes a "config.plist" that reads back as a dictionary.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/base_config_manager.h"
#include "engine/utils/plist_tool.h"

namespace {

namespace fs = std::filesystem;

class ScratchConfig : public zanvo::BaseConfigManager {
 public:
  explicit ScratchConfig(fs::path dir) : dir_(std::move(dir)) {}
  std::string dataFilePath(const std::string& name) const override { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// Removed with the other statics when the fuzzer exits. (An exit handler
// registered while the path was made ran after the path's own destructor,
// and the folder stayed.)
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("zanvo-config-fuzz-" + std::to_string(getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const fs::path& scratchDir() {
  static const Scratch scratch;
  return scratch.dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kFiles[] = {"config.plist", "silence.plist", "PunctuationMapping.plist"};
  const fs::path& dir = scratchDir();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  const char* fuzzed = kFiles[data[0] % 3];
  std::ofstream(dir / fuzzed, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 0x80) {
    // The other two files present and valid.
    for (const char* name : kFiles) {
      if (name == fuzzed) continue;
      zanvo::getPlistTool()->writePlist((dir / name).string(), zanvo::PlistValue(zanvo::PlistDict{{"a", "b"}}));
    }
  }
  ScratchConfig config(dir);
  config.loadConfig();
  config.saveConfig();
  std::error_code error;
  if (fs::exists(dir / "config.plist", error) &&
      !zanvo::parsePlistDict([&] {
        std::ifstream in(dir / "config.plist", std::ios::binary);
        return zanvo::PlistBytes(std::istreambuf_iterator<char>(in), {});
      }())) {
    std::abort();
  }
  return 0;
}
