// Writes jt2hx.plist, the Martian-script table, from Unihan's variants.
//
//   build_martian_table --unihan=/usr/share/unicode/Unihan_Variants.txt.bz2 --out=jt2hx.plist
#include "tools/data/char_table.h"
#include "tools/data/martian_table.h"
#include "tools/data/tool_args.h"

int main(int argc, char** argv) {
  using namespace zanvo::data;
  return runTool("build_martian_table", [&] {
    ToolArgs args(argc, argv, {"unihan", "out"});
    writeStringPlist(buildMartianTable(readUnihanFile(args.get("unihan"))), args.get("out"));
  });
}
