// The process that the leftover test starts and kills: it fills a copy of
// the template beside <dataFolder>/mainCodeTable.database from <text>, the
// way the settings program's import does, and stops half-way.
//
//   code_table_import_helper <dataFolder> <text> <template>
//
// After the 1000th line it prints "importing" and waits for the end, with
// the copy and its journal open.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tables/code_table_importer.h"
#include "tables/code_table_rebuild.h"

namespace {

class StopHalfWay : public zanvo::tables::ProgressSink {
 public:
  void setValue(double) override {}
  void setMaximum(double) override {}
  void setText(const std::string&) override {}
  void incrementBy(double) override {
    if (++lines_ < 1000) return;
    std::fputs("importing\n", stdout);
    std::fflush(stdout);
    for (;;) ::pause();
  }

 private:
  int lines_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dataFolder> <text> <template>\n", argv[0]);
    return 2;
  }
  zanvo::tables::CodeTableRebuild rebuild(argv[3], std::string(argv[1]) + "/mainCodeTable.database");
  if (!rebuild.ok()) {
    std::fprintf(stderr, "%s\n", rebuild.error().c_str());
    return 1;
  }
  StopHalfWay progress;
  const auto outcome = zanvo::tables::CodeTableImporter::run(argv[2], rebuild.temporaryPath(), false, progress);
  std::printf("done %s\n", outcome.status.c_str());
  return 0;
}
