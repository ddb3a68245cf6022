// Writes the empty template databases custom.db, codetable.database and
// assist.database into --out.
#include "tools/data/templates.h"
#include "tools/data/tool_args.h"

int main(int argc, char** argv) {
  using namespace zanvo::data;
  return runTool("build_templates", [&] {
    ToolArgs args(argc, argv, {"out"});
    const std::string& out = args.get("out");
    writeCustomTemplate(out + "/custom.db");
    writeCodeTableTemplate(out + "/codetable.database");
    writeAssistTemplate(out + "/assist.database");
  });
}
