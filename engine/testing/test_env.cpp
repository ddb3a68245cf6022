/*
 * Makes and removes scratch folders, and reads and writes whole files as raw bytes.
 */
#include "engine/testing/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace zanvo::testing {

ScratchDir::ScratchDir() {
  const char* root = std::getenv("ZANVO_TEST_TMPDIR");
  // An empty variable counts as unset, since an empty base would make the path relative to the
  // working directory.
  std::filesystem::path base = root && *root ? std::filesystem::path(root)
                                             : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("zanvo-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    // False means the folder already exists, so another test's folder is not adopted and the loop
    // draws a new number. Other errors throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder below " + base.string());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing, as an exception leaving a destructor
  // would end the program.
  std::filesystem::remove_all(path_, ec);
  // What is left outlives the test, and make test fails on it without
  // naming the test: the test's log says which folder and why.
  if (ec) std::fprintf(stderr, "scratch folder %s not removed: %s\n", path_.c_str(), ec.message().c_str());
}

// An absolute `name` replaces the folder's path, as operator/ defines.
std::string ScratchDir::file(std::string_view name) const { return (path_ / name).string(); }

std::filesystem::path sourcePath(std::string_view relative) {
  return std::filesystem::path(ZANVO_SOURCE_DIR) / relative;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this check covers both. The parent folder must
  // already exist.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace zanvo::testing
