// The process that the embedded store's kill test starts and kills:
//   cloud_store_helper <store folder> <scratch folder> <records> [<kill point>]
// saves the records "rec-<i>" over and over, each save a new generation of
// the fields Gen, Text and Data (an asset), and writes a line before and
// after every save: "saving <i> <gen>", "acked <i> <gen>". With a kill
// point (local_store.cpp), the third generation's first save dies there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/store_helper_content.h"
#include "engine/testing/test_env.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <store folder> <scratch folder> <records> [<kill point>]\n", argv[0]);
    return 2;
  }
  const std::string store = argv[1];
  const std::string scratch = argv[2];
  const int records = std::stoi(argv[3]);
  auto container = zanvo::CloudContainer::openLocal(store);
  if (!container->isUsable()) {
    std::fprintf(stderr, "%s\n", container->problem()->describe().c_str());
    return 1;
  }
  for (int64_t gen = 1;; ++gen) {
    if (gen == 3 && argc == 5) ::setenv("ZANVO_CLOUD_KILL_POINT", argv[4], 1);
    for (int i = 0; i < records; ++i) {
      const std::string file = scratch + "/data-" + std::to_string(i);
      zanvo::testing::writeFile(file, zanvo::testing::storeHelperContent(i, gen));
      zanvo::CloudRecord record("KillTest", "rec-" + std::to_string(i));
      record.set("Gen", gen);
      record.set("Text", std::to_string(gen));
      record.set("Data", zanvo::CloudAsset::fromFile(file));
      std::printf("saving %d %lld\n", i, static_cast<long long>(gen));
      std::fflush(stdout);
      auto saved = zanvo::testing::saveNow(container->privateDatabase(), record, zanvo::SavePolicy::AllKeys);
      if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().describe().c_str());
        return 1;
      }
      std::printf("acked %d %lld\n", i, static_cast<long long>(gen));
      std::fflush(stdout);
    }
  }
}
