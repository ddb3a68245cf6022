// Makes a shipped code table or assist table from an open table.
//
//   build_code_table --format=libime|cin|table --source=FILE --package=NAME
//                    --min-entries=N --make=table|wubi-assist|shape-assist --out=FILE
//
// --format: a libime table dump (libime_tabledict -d), a .cin table, or the
// shipped code-table text; --package names where the source comes from, for
// the messages; --min-entries is the fewest entries a complete source holds.
// --make=table writes the code-table text (code_table_text.h), the two
// assist kinds the tables of assist_table.h. The output is written through a
// temporary file, so a failed run leaves no file under the real name.
#include <charconv>
#include <stdexcept>
#include <vector>

#include "tools/data/assist_table.h"
#include "tools/data/code_table_text.h"
#include "tools/data/source_file.h"
#include "tools/data/tool_args.h"
#include "tools/engine_data/data_file.h"

namespace {

using namespace zanvo::data;

size_t count(const std::string& text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("--min-entries is not a number: " + text);
  }
  return value;
}

std::vector<CodeTableEntry> readEntries(const std::string& format, const std::string& path,
                                        const std::string& package, size_t minEntries) {
  const std::string text = readSourceFile(path, package);
  try {
    if (format == "libime") return readLibimeTable(text, minEntries);
    if (format == "cin") return readCinTable(text, minEntries);
    if (format == "table") return readCodeTableText(text, minEntries);
  } catch (const MalformedSource& e) {
    throw MalformedSource(path + " (" + package + "): " + e.what());
  }
  throw std::invalid_argument("unknown --format=" + format);
}

}  // namespace

int main(int argc, char** argv) {
  return runTool("build_code_table", [&] {
    ToolArgs args(argc, argv, {"format", "source", "package", "min-entries", "make", "out"});
    const std::string& make = args.get("make");
    if (make != "table" && make != "wubi-assist" && make != "shape-assist") {
      throw std::invalid_argument("unknown --make=" + make);
    }
    const std::vector<CodeTableEntry> entries =
        readEntries(args.get("format"), args.get("source"), args.get("package"), count(args.get("min-entries")));
    const std::string out = make == "table"         ? codeTableText(entries)
                            : make == "wubi-assist" ? wubiAssistTable(entries)
                                                    : shapeKeyAssistTable(entries);
    zanvo::writeDataFile(args.get("out"), std::vector<uint8_t>(out.begin(), out.end()));
  });
}
