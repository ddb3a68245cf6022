// The code-table import on the inputs that cost it most, one per run so
// that each peak resident size is its own:
//
//   table_import_limits <case> [folder]
//
//   nul-1g        1 GB of NUL bytes (a sparse file: the import refuses it
//                 by its size and never reads it)
//   nul-limit     NUL bytes up to the main table's limit: read whole, then
//                 refused as not text
//   utf8-limit    a main table of short UTF-8 lines up to the limit
//   gb18030-limit the same lines in GB18030 (decoded into a second buffer)
//   assist-limit  an assist table of the shortest distinct lines up to its
//                 limit (the import holds two maps of every line)
//
// Prints the outcome, the wall time of the import and the process's peak
// resident size (after the input file was written, which costs no memory).
#include <iconv.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/testing/shipped_engine.h"
#include "engine/testing/test_env.h"
#include "tables/code_table_importer.h"

namespace {

namespace fs = std::filesystem;
using zanvo::tables::CodeTableImporter;

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string toGb18030(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Lines "<n>\t<code>" of about 12 bytes until `limit` is reached.
void writeLines(const fs::path& path, uint64_t limit, bool gb18030) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  uint64_t written = 0;
  for (uint64_t n = 0;; ++n) {
    std::string line = "字" + std::to_string(n % 100000) + "\ta" + std::to_string(n) + "\n";
    if (gb18030) line = toGb18030(line);
    if (written + chunk.size() + line.size() > limit) break;
    chunk += line;
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      written += chunk.size();
      chunk.clear();
    }
  }
  out << chunk;
}

// Distinct lines "<text>\t<code>" as short as they get: one-byte texts and
// codes run out, so two-character ones follow.
void writeAssistLines(const fs::path& path, uint64_t limit) {
  std::ofstream out(path, std::ios::binary);
  uint64_t written = 0;
  for (uint64_t n = 0;; ++n) {
    const std::string line = std::to_string(n) + "\t" + std::to_string(n % 10) + "\n";
    if (written + line.size() > limit) break;
    out << line;
    written += line.size();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s nul-1g|nul-limit|utf8-limit|gb18030-limit|assist-limit [folder]\n", argv[0]);
    return 2;
  }
  const std::string which = argv[1];
  zanvo::testing::ScratchDir scratch;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : scratch.path();
  const fs::path text = dir / "table.txt";
  const bool isAssist = which == "assist-limit";
  if (which == "nul-1g") {
    std::ofstream(text).close();
    fs::resize_file(text, uint64_t{1} << 30);
  } else if (which == "nul-limit") {
    std::ofstream(text).close();
    fs::resize_file(text, CodeTableImporter::kMaxMainTableBytes);
  } else if (which == "utf8-limit" || which == "gb18030-limit") {
    writeLines(text, CodeTableImporter::kMaxMainTableBytes, which == "gb18030-limit");
  } else if (isAssist) {
    writeAssistLines(text, CodeTableImporter::kMaxAssistTableBytes);
  } else {
    std::fprintf(stderr, "unknown case %s\n", which.c_str());
    return 2;
  }
  const fs::path resources = zanvo::testing::ShippedEngine::resources();
  const fs::path db = dir / (isAssist ? "assist.database" : "mainCodeTable.database");
  fs::copy_file(resources / (isAssist ? "assist.database" : "codetable.database"), db,
                fs::copy_options::overwrite_existing);
  const double before = peakRssMiB();
  zanvo::tables::SilentProgress progress;
  const auto start = std::chrono::steady_clock::now();
  const zanvo::tables::ImportOutcome outcome = CodeTableImporter::run(text, db, isAssist, progress);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %.1f MiB file, %s after %.0f ms (%zu lines, %zu rows); peak RSS %.1f MiB (%.1f MiB before)\n",
              which.c_str(), static_cast<double>(fs::file_size(text)) / (1 << 20),
              outcome.success ? "imported" : ("refused: " + outcome.status).c_str(), ms, outcome.lines, outcome.rows,
              peakRssMiB(), before);
  return 0;
}
