// Converts Rime's wubi86.dict.yaml into a code-table text file.
//
//   build_wubi_table --rime=/usr/share/rime-data/wubi86.dict.yaml --out=table.txt
#include <vector>

#include "tools/data/source_file.h"
#include "tools/data/tool_args.h"
#include "tools/data/wubi_table.h"
#include "tools/engine_data/data_file.h"

int main(int argc, char** argv) {
  using namespace zanvo::data;
  return runTool("build_wubi_table", [&] {
    ToolArgs args(argc, argv, {"rime", "out"});
    std::string table =
        convertRimeTable(readSourceFile(args.get("rime"), "Debian package rime-data-wubi"));
    zanvo::writeDataFile(args.get("out"), std::vector<uint8_t>(table.begin(), table.end()));
  });
}
